#include "platform/linux/web/CallbackHandoffClient.h"

#include "platform/linux/web/HandoffLocation.h"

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
constexpr int writeDeadlineSeconds = 5;
// How long a second start waits for an instance that is still starting:
// 40 tries, 50 ms apart.
constexpr int startingInstanceRetries = 40;
constexpr useconds_t startingInstanceRetryMicroseconds = 50'000;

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

namespace {

// Writes one message to the running instance's socket. An instance that holds
// the lock may not listen yet (it is still starting): with patience, a socket
// that is missing or refuses is tried again for a moment.
bool sendMessage(const QByteArray &message, bool patient)
{
    if (message.size() > handoffMessageLimit)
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

    for (int attempt = 0;; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const timeval deadline{writeDeadlineSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof(deadline));
        int result;
        do {
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        } while (result != 0 && errno == EINTR);
        const int error = result == 0 ? 0 : errno;
        const bool sent = result == 0 && writeAll(fd, message);
        ::close(fd);
        if (sent || result == 0)
            return sent;
        if (!patient || attempt >= startingInstanceRetries || (error != ENOENT && error != ECONNREFUSED))
            return false;
        ::usleep(startingInstanceRetryMicroseconds);
    }
}

} // namespace

bool sendCallbackToRunningInstance(const QUrl &url)
{
    return sendMessage(url.toEncoded() + '\n', false);
}

bool askRunningInstanceToReopen()
{
    return sendMessage(QByteArray(handoffReopenMessage) + '\n', true);
}

} // namespace platform
