#include "platform/linux/input/evdev/EvdevWatchdogProcess.h"

#include "platform/linux/helperprocess/HelperProgram.h"
#include "platform/linux/input/WatchdogHelperSpawn.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

std::shared_ptr<EvdevWatchdogProcess> EvdevWatchdogProcess::start()
{
    std::shared_ptr<EvdevWatchdogProcess> process(new EvdevWatchdogProcess);
    if (!process->spawn())
        return nullptr;
    return process;
}

EvdevWatchdogProcess::~EvdevWatchdogProcess()
{
    stopHelper();
}

QString EvdevWatchdogProcess::helperPath()
{
#ifdef QUELLPAD_EVDEV_WATCHDOG_BUILD_PATH
    // Programs of the build tree (tests, the benchmark) that do not lie next
    // to it find the one that was built.
    const QString built = QStringLiteral(QUELLPAD_EVDEV_WATCHDOG_BUILD_PATH);
#else
    const QString built;
#endif
    return findHelperProgram(QStringLiteral("quellpad-evdev-watchdog"), built);
}

bool EvdevWatchdogProcess::spawn()
{
    const SpawnedWatchdogHelper helper = spawnWatchdogHelper(helperPath(), evdevWatchdogSocketDescriptor);
    if (helper.socket < 0)
        return false;
    socket_ = helper.socket;
    pid_ = helper.pid;
    notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EvdevWatchdogProcess::readHelper);
    return true;
}

void EvdevWatchdogProcess::stopHelper()
{
    delete notifier_;
    notifier_ = nullptr;
    if (socket_ >= 0) {
        if (armed_)
            send({EvdevWatchdogMessage::disarm});
        ::close(socket_);
        socket_ = -1;
    }
    // It exits as soon as it reads the end of the socket.
    reapWatchdogHelper(pid_);
    pid_ = -1;
}

bool EvdevWatchdogProcess::arm(const std::vector<int> &descriptors, std::uint32_t windows)
{
    if (descriptors.size() > static_cast<std::size_t>(evdevWatchdogMaxDescriptors))
        return false;
    armed_ = descriptors;
    windows_ = windows;
    EvdevWatchdogMessage message{EvdevWatchdogMessage::arm};
    message.descriptors = static_cast<std::uint32_t>(descriptors.size());
    message.windows = windows;
    if (send(message, descriptors))
        return true;
    // The helper has gone away: a new one takes over.
    stopHelper();
    armed_ = descriptors;
    return spawn() && send(message, descriptors);
}

void EvdevWatchdogProcess::disarm()
{
    if (!armed_)
        return;
    armed_.reset();
    send({EvdevWatchdogMessage::disarm});
}

bool EvdevWatchdogProcess::send(const EvdevWatchdogMessage &message, const std::vector<int> &descriptors)
{
    if (socket_ < 0)
        return false;
    iovec data{const_cast<EvdevWatchdogMessage *>(&message), sizeof message};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * evdevWatchdogMaxDescriptors)];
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

void EvdevWatchdogProcess::readPending()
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

void EvdevWatchdogProcess::readHelper()
{
    // Every ping is answered at once: that the main loop got here at all is
    // what the helper waits to hear.
    EvdevWatchdogMessage message;
    const ssize_t got = ::recv(socket_, &message, sizeof message, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0) {
        if (message.kind == EvdevWatchdogMessage::ping) {
            send({EvdevWatchdogMessage::ack});
        } else if (message.kind == EvdevWatchdogMessage::freed) {
            armed_.reset();
            Q_EMIT freed();
        }
        return;
    }
    // The helper ended. While input is held another one takes its place.
    const std::optional<std::vector<int>> armed = armed_;
    stopHelper();
    armed_.reset();
    if (armed && spawn())
        arm(*armed, windows_);
}

} // namespace platform
