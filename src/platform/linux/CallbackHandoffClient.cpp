#include "platform/linux/CallbackHandoffClient.h"

#include "platform/linux/HandoffLocation.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// An instance that stopped reading must not keep this process forever.
constexpr int WriteDeadlineSeconds = 5;

// Plain POSIX so it works before (or without) any Qt application object and
// never waits on an event loop.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false; // a timeout (EAGAIN) included
    }
    return true;
}

} // namespace

bool sendCallbackToRunningInstance(const QUrl &url)
{
    const QByteArray message = url.toEncoded() + '\n';
    if (message.size() > HandoffMessageLimit)
        return false;
    const auto location = HandoffLocation::find(false);
    if (!location)
        return false;

    const QByteArray path = QFile::encodeName(location->socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const timeval deadline{WriteDeadlineSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof(deadline));
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    const bool sent = result == 0 && writeAll(fd, message);
    ::close(fd);
    return sent;
}

} // namespace platform
