#include "helpers/quellpad-watchdog/WatchdogHelper.h"

#include "helpers/quellpad-watchdog/ProgramWindows.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

WatchdogHelper::WatchdogHelper(int socket, Limits limits)
    : socket_(socket), limits_(limits), evdev_(makeEvdevHeldInput())
{
#ifdef QUELLPAD_WATCHDOG_X11
    // It connects at its first arm: a program that holds the kernel's
    // devices needs no X server here beyond the moment its windows go.
    x11_ = makeX11HeldInput();
#endif
}

WatchdogHelper::~WatchdogHelper() = default;

std::vector<HeldInput *> WatchdogHelper::kinds()
{
    std::vector<HeldInput *> all{evdev_.get()};
    if (x11_)
        all.push_back(x11_.get());
    return all;
}

HeldInput *WatchdogHelper::kind(WatchdogMessage::Hold hold)
{
    switch (hold) {
    case WatchdogMessage::evdevGrabs:
        return evdev_.get();
    case WatchdogMessage::x11Grabs:
        return x11_.get();
    case WatchdogMessage::none:
        break;
    }
    return nullptr;
}

int WatchdogHelper::run()
{
    const std::vector<HeldInput *> all = kinds();
    for (;;) {
        // Input is listened for while no question is open and none is due.
        const bool listening = armed_ && !inputPending_ && !awaitingSince_;
        std::vector<pollfd> watched{{socket_, POLLIN, 0}};
        std::vector<std::size_t> firsts;
        for (HeldInput *held : all) {
            firsts.push_back(watched.size());
            held->addWatched(watched, listening && held == armed_);
        }
        firsts.push_back(watched.size());
        const int ready = ::poll(watched.data(), watched.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR) {
            // Nothing can be watched from here any more: what the program
            // would leave behind is put right now, and the program starts
            // another helper when it finds this one gone.
            if (armed_)
                armed_->programGone();
            return 1;
        }
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->heard(watched.data() + firsts[i], firsts[i + 1] - firsts[i]) && all[i] == armed_)
                inputPending_ = true;
        // The socket last: an answer that came while the input was looked at
        // counts before the limit is.
        if (!readSocket()) {
            if (armed_)
                armed_->programGone();
            return 0;
        }
        if (awaitingSince_ && Clock::now() - *awaitingSince_ >= limits_.answer)
            fire();
        pingIfDue();
    }
}

bool WatchdogHelper::readSocket()
{
    for (;;) {
        WatchdogMessage message;
        iovec data{&message, sizeof message};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * watchdogMaxDescriptors)];
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(socket_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        if (got <= 0)
            return false;
        std::vector<int> passed;
        for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const std::size_t start = passed.size();
            passed.resize(start + count);
            std::memcpy(passed.data() + start, CMSG_DATA(c), count * sizeof(int));
        }
        if (got == sizeof message)
            handle(message, std::move(passed));
        else
            for (int fd : passed)
                ::close(fd);
    }
}

void WatchdogHelper::handle(const WatchdogMessage &message, std::vector<int> descriptors)
{
    if (message.kind == WatchdogMessage::arm) {
        arm(message, std::move(descriptors));
        return;
    }
    for (int fd : descriptors)
        ::close(fd);
    switch (message.kind) {
    case WatchdogMessage::disarm:
        if (armed_)
            armed_->disarm();
        armed_ = nullptr;
        reset();
        break;
    case WatchdogMessage::ack:
        awaitingSince_.reset();
        break;
    default:
        break;
    }
}

void WatchdogHelper::arm(const WatchdogMessage &message, std::vector<int> descriptors)
{
    HeldInput *held = kind(message.hold);
    // One hold at a time: the program that takes input another way has let
    // go of the old one.
    if (armed_ && armed_ != held)
        armed_->disarm();
    armed_ = held;
    windows_ = message.windows;
    reset();
    if (!held)
        for (int fd : descriptors)
            ::close(fd);
    if (held && held->arm(message, std::move(descriptors)))
        return;
    // A hold nobody here can give back is worse than none: it is given back
    // now, as far as it can be, and the program hears that it was.
    fire();
}

void WatchdogHelper::fire()
{
    // The windows go first, so that no key reaches one still hidden behind
    // a shade.
    takeProgramWindowsAway(windows_, limits_.windows);
    if (armed_)
        armed_->giveBack();
    armed_ = nullptr;
    reset();
    send(WatchdogMessage::freed);
}

void WatchdogHelper::reset()
{
    inputPending_ = false;
    awaitingSince_.reset();
}

void WatchdogHelper::pingIfDue()
{
    if (!armed_ || !inputPending_ || awaitingSince_)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastPing_ < limits_.pingSpacing)
        return;
    if (!send(WatchdogMessage::ping))
        return;
    inputPending_ = false;
    lastPing_ = now;
    awaitingSince_ = now;
}

bool WatchdogHelper::send(WatchdogMessage::Kind kind)
{
    const WatchdogMessage message{kind};
    return ::send(socket_, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL) == sizeof message;
}

int WatchdogHelper::pollTimeoutMs() const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> wake;
    if (awaitingSince_)
        wake = *awaitingSince_ + limits_.answer;
    else if (armed_ && inputPending_)
        wake = lastPing_ + limits_.pingSpacing;
    if (!wake)
        return -1; // nothing to wait for: sleep until something arrives
    // Rounded up, so that a wake-up never comes a moment too early.
    return int(std::max<std::int64_t>(0, duration_cast<milliseconds>(*wake - now).count() + 1));
}

} // namespace platform
