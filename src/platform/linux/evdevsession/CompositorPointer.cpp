#include "platform/linux/evdevsession/CompositorPointer.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// i3's IPC, which sway speaks: "i3-ipc", the payload's length and the
// message type in the host's byte order, then the payload.
constexpr char ipcMagic[] = "i3-ipc";
constexpr std::uint32_t runCommand = 0;
// A move by nothing: the pointer stays, the surface under it is found anew.
constexpr char rebaseCommand[] = "seat - cursor move 0 0";
constexpr int answerLimitMs = 1000;

// The open socket until sway has answered. Closed at once, the command
// could be dropped unread: sway lets go of a client whose end has closed
// before it reads what the client sent.
class PendingCommand final : public QObject {
public:
    explicit PendingCommand(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &QObject::deleteLater);
        QTimer::singleShot(answerLimitMs, this, &QObject::deleteLater);
    }
    ~PendingCommand() override
    {
        notifier_.setEnabled(false);
        ::close(fd_);
    }

private:
    int fd_;
    QSocketNotifier notifier_;
};

} // namespace

void lookUnderCompositorPointer()
{
    const QByteArray path = QFile::encodeName(qEnvironmentVariable("SWAYSOCK"));
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    const auto length = static_cast<std::uint32_t>(sizeof rebaseCommand - 1);
    QByteArray message(ipcMagic, sizeof ipcMagic - 1);
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(reinterpret_cast<const char *>(&runCommand), sizeof runCommand);
    message.append(rebaseCommand, sizeof rebaseCommand - 1);
    if (::send(fd, message.constData(), static_cast<std::size_t>(message.size()), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size())) {
        ::close(fd);
        return;
    }
    new PendingCommand(fd);
}

} // namespace platform
