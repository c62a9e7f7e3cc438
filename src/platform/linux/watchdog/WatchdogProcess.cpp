#include "platform/linux/watchdog/WatchdogProcess.h"

#include "platform/linux/helperprocess/HelperProgram.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char **environ;

namespace platform {

namespace {

struct SpawnedHelper {
    int socket = -1; // our end of the pair
    pid_t pid = -1;
};

// Starts the helper in a process group of its own (a terminal's Ctrl+Z or
// Ctrl+C that stops the program must not stop it), stdio on /dev/null and
// the other end of a seqpacket socket pair as its descriptor 3.
SpawnedHelper spawnHelper(const QString &path)
{
    QByteArray file = QFile::encodeName(path);
    if (file.isEmpty())
        return {};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], watchdogSocketDescriptor);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals come in unblocked and at their defaults.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *argv[] = {file.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, file.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (failed) {
        ::close(pair[0]);
        return {};
    }
    return {pair[0], pid};
}

// Waits briefly for a helper told to go (it exits when its socket ends).
void reapHelper(pid_t pid)
{
    if (pid <= 0)
        return;
    using namespace std::chrono_literals;
    for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(1ms);
}

} // namespace

std::shared_ptr<WatchdogProcess> WatchdogProcess::start()
{
    std::shared_ptr<WatchdogProcess> process(new WatchdogProcess);
    if (!process->spawn())
        return nullptr;
    return process;
}

WatchdogProcess::~WatchdogProcess()
{
    stopHelper();
}

QString WatchdogProcess::helperPath()
{
#ifdef QUELLPAD_WATCHDOG_BUILD_PATH
    // Programs of the build tree (tests, the benchmark) that do not lie next
    // to it find the one that was built.
    const QString built = QStringLiteral(QUELLPAD_WATCHDOG_BUILD_PATH);
#else
    const QString built;
#endif
    return findHelperProgram(QStringLiteral("quellpad-watchdog"), built);
}

bool WatchdogProcess::spawn()
{
    const SpawnedHelper helper = spawnHelper(helperPath());
    if (helper.socket < 0)
        return false;
    socket_ = helper.socket;
    pid_ = helper.pid;
    notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WatchdogProcess::readHelper);
    return true;
}

void WatchdogProcess::stopHelper()
{
    delete notifier_;
    notifier_ = nullptr;
    if (socket_ >= 0) {
        // Disarmed first: the helper gives back what a program that went
        // away while holding input leaves behind (the X11 keyboard's locks,
        // the grabs of its copies), and only for such a program.
        if (armed_)
            send({WatchdogMessage::disarm});
        ::close(socket_);
        socket_ = -1;
    }
    // It exits as soon as it reads the end of the socket.
    reapHelper(pid_);
    pid_ = -1;
}

bool WatchdogProcess::armX11(std::uint32_t connection, std::uint8_t lockedModifiers, std::uint8_t lockedGroup,
                             std::uint32_t windows)
{
    WatchdogMessage message{WatchdogMessage::arm, WatchdogMessage::x11Grabs, lockedModifiers, lockedGroup};
    message.connection = connection;
    message.windows = windows;
    return arm({message, {}});
}

bool WatchdogProcess::armEvdev(const std::vector<int> &descriptors, std::uint32_t windows)
{
    if (descriptors.size() > static_cast<std::size_t>(watchdogMaxDescriptors))
        return false;
    WatchdogMessage message{WatchdogMessage::arm, WatchdogMessage::evdevGrabs};
    message.descriptors = static_cast<std::uint32_t>(descriptors.size());
    message.windows = windows;
    return arm({message, descriptors});
}

bool WatchdogProcess::arm(const Hold &hold)
{
    armed_ = hold;
    if (send(hold.message, hold.descriptors))
        return true;
    // The helper has gone away: a new one takes over.
    stopHelper();
    armed_ = hold;
    return spawn() && send(hold.message, hold.descriptors);
}

void WatchdogProcess::disarm()
{
    if (!armed_)
        return;
    armed_.reset();
    send({WatchdogMessage::disarm});
}

bool WatchdogProcess::send(const WatchdogMessage &message, const std::vector<int> &descriptors)
{
    if (socket_ < 0)
        return false;
    iovec data{const_cast<WatchdogMessage *>(&message), sizeof message};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * watchdogMaxDescriptors)];
    if (!descriptors.empty()) {
        const std::size_t size = sizeof(int) * descriptors.size();
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(size);
        cmsghdr *rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(size);
        std::memcpy(CMSG_DATA(rights), descriptors.data(), size);
    }
    return ::sendmsg(socket_, &header, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message);
}

void WatchdogProcess::readPending()
{
    // One message a packet. A helper that ended is replaced, or not, by
    // readHelper, which leaves socket_ to the new one or closed.
    for (;;) {
        if (socket_ < 0)
            return;
        pollfd waiting{socket_, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0)
            return;
        readHelper();
    }
}

void WatchdogProcess::readHelper()
{
    // Every ping is answered at once: that the main loop got here at all is
    // what the helper waits to hear.
    WatchdogMessage message;
    const ssize_t got = ::recv(socket_, &message, sizeof message, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0) {
        if (message.kind == WatchdogMessage::ping) {
            send({WatchdogMessage::ack});
        } else if (message.kind == WatchdogMessage::freed) {
            armed_.reset();
            Q_EMIT freed();
        }
        return;
    }
    // The helper ended. While input is held another one takes its place.
    const std::optional<Hold> armed = armed_;
    stopHelper();
    armed_.reset();
    if (armed && spawn()) {
        armed_ = armed;
        send(armed->message, armed->descriptors);
    }
}

} // namespace platform
