#include "platform/linux/input/X11WatchdogProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char **environ;

namespace platform {

std::shared_ptr<X11WatchdogProcess> X11WatchdogProcess::start()
{
    std::shared_ptr<X11WatchdogProcess> process(new X11WatchdogProcess);
    if (!process->spawn())
        return nullptr;
    return process;
}

X11WatchdogProcess::~X11WatchdogProcess()
{
    stopHelper();
}

QString X11WatchdogProcess::helperPath()
{
    const QString name = QStringLiteral("quellpad-watchdog");
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef QUELLPAD_WATCHDOG_BUILD_PATH
    // Programs of the build tree (tests, the benchmark) that do not lie next
    // to it find the one that was built.
    const QString built = QStringLiteral(QUELLPAD_WATCHDOG_BUILD_PATH);
    if (QFileInfo(built).isExecutable())
        return built;
#endif
    return {};
}

bool X11WatchdogProcess::spawn()
{
    QByteArray path = QFile::encodeName(helperPath());
    if (path.isEmpty())
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], watchdogSocketDescriptor);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own: a terminal's Ctrl+Z or Ctrl+C that stops
    // the program must not stop its watchdog too. Signals come in unblocked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (failed) {
        ::close(pair[0]);
        return false;
    }
    socket_ = pair[0];
    pid_ = pid;
    notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11WatchdogProcess::readHelper);
    return true;
}

void X11WatchdogProcess::stopHelper()
{
    delete notifier_;
    notifier_ = nullptr;
    if (socket_ >= 0) {
        // Disarmed first: the helper restores the keyboard's locks only for a
        // program that went away while holding input.
        if (armed_)
            send({X11WatchdogMessage::disarm});
        ::close(socket_);
        socket_ = -1;
    }
    if (pid_ > 0) {
        // It exits as soon as it reads the end of the socket.
        using namespace std::chrono_literals;
        for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(1ms);
        pid_ = -1;
    }
}

bool X11WatchdogProcess::arm(std::uint32_t resource, X11LockState locksAtStart)
{
    X11WatchdogMessage message{X11WatchdogMessage::arm, locksAtStart.modifiers, locksAtStart.group, 0,
                               resource};
    armed_ = message;
    if (send(message))
        return true;
    // The helper has gone away: a new one takes over.
    stopHelper();
    armed_ = message;
    return spawn() && send(message);
}

void X11WatchdogProcess::disarm()
{
    if (!armed_)
        return;
    armed_.reset();
    send({X11WatchdogMessage::disarm});
}

bool X11WatchdogProcess::send(const X11WatchdogMessage &message)
{
    if (socket_ < 0)
        return false;
    return ::send(socket_, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL) == sizeof message;
}

void X11WatchdogProcess::readHelper()
{
    // Every ping is answered at once: that the main loop got here at all is
    // what the helper waits to hear.
    X11WatchdogMessage message;
    const ssize_t got = ::recv(socket_, &message, sizeof message, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0) {
        if (message.kind == X11WatchdogMessage::ping)
            send({X11WatchdogMessage::ack});
        return;
    }
    // The helper ended. While input is held another one takes its place.
    const std::optional<X11WatchdogMessage> armed = armed_;
    stopHelper();
    armed_.reset();
    if (armed && spawn()) {
        armed_ = armed;
        send(*armed);
    }
}

} // namespace platform
