#include "platform/linux/input/X11WatchdogProcess.h"

#include "platform/linux/helperprocess/HelperProgram.h"
#include "platform/linux/input/WatchdogHelperSpawn.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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
#ifdef QUELLPAD_WATCHDOG_BUILD_PATH
    // Programs of the build tree (tests, the benchmark) that do not lie next
    // to it find the one that was built.
    const QString built = QStringLiteral(QUELLPAD_WATCHDOG_BUILD_PATH);
#else
    const QString built;
#endif
    return findHelperProgram(QStringLiteral("quellpad-watchdog"), built);
}

bool X11WatchdogProcess::spawn()
{
    const SpawnedWatchdogHelper helper = spawnWatchdogHelper(helperPath(), watchdogSocketDescriptor);
    if (helper.socket < 0)
        return false;
    socket_ = helper.socket;
    pid_ = helper.pid;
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
    // It exits as soon as it reads the end of the socket.
    reapWatchdogHelper(pid_);
    pid_ = -1;
}

bool X11WatchdogProcess::arm(std::uint32_t resource, X11LockState locksAtStart, std::uint32_t windows)
{
    X11WatchdogMessage message{
        X11WatchdogMessage::arm, locksAtStart.modifiers, locksAtStart.group, 0, resource, windows};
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
