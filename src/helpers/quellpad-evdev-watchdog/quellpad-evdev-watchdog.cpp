// quellpad-evdev-watchdog: frees the kernel's input devices when Quellpad
// holds them but no longer serves them. The program hands over duplicates of
// the descriptors it grabbed (the same open files, so a release here ends
// its grabs); when input waits on them and the program's main loop does not
// answer a ping within about a second (stopped, hung), or the program goes
// away, the grabs are released here; a program that stood still also has
// its windows (the shades) taken off the X display it shows them on, which
// the helper reaches through the DISPLAY it inherited. Started by the
// program with its end of a socket pair on descriptor 3; ends when that
// closes.

#include "platform/linux/input/evdev/EvdevGrabRelease.h"
#include "platform/linux/input/evdev/EvdevWatchdogMessage.h"

#include <linux/input.h>

#ifdef QUELLPAD_EVDEV_WATCHDOG_X11
#include "platform/linux/x11/X11ClientWindows.h"
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

using namespace std::chrono_literals;
using platform::EvdevWatchdogMessage;

namespace {

using Clock = std::chrono::steady_clock;

// How long input may wait unserved before the devices are freed.
constexpr auto answerLimit = 1000ms;
// After an answer, the next question waits this long: a program that serves
// its devices a moment after the ping is not asked again for every event.
constexpr auto questionPause = 100ms;

// How long the display server is given to take the windows away before
// input is freed all the same: one that does not answer must not keep the
// devices held.
constexpr auto windowsLimit = 500ms;

constexpr int channel = platform::evdevWatchdogSocketDescriptor;

std::vector<int> held;
// An X resource of the program's windows; 0 when it has none.
std::uint32_t windows = 0;

void letGo(bool release)
{
    if (release)
        platform::releaseGrabsKeepingLights(held);
    for (int fd : held)
        ::close(fd);
    held.clear();
}

#ifdef QUELLPAD_EVDEV_WATCHDOG_X11
void unmapOnEveryScreen(std::uint32_t resource)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection))
        for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
             xcb_screen_next(&screen))
            platform::unmapClientWindows(connection, screen.data->root, resource);
    xcb_disconnect(connection);
}
#endif

// Takes the program's windows off the screens, so that nobody types into a
// window hidden behind a shade once the devices are free. In a child
// process, waited for at most windowsLimit: the X calls wait for their
// replies, and input is freed after the limit whether or not they came.
void takeWindowsAway()
{
#ifdef QUELLPAD_EVDEV_WATCHDOG_X11
    if (windows == 0)
        return;
    int done[2];
    if (::pipe2(done, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(done[0]);
        unmapOnEveryScreen(windows);
        ::_exit(0);
    }
    ::close(done[1]);
    if (child < 0) {
        ::close(done[0]);
        return;
    }
    // The pipe's end closes when the child exits.
    const auto deadline = Clock::now() + windowsLimit;
    pollfd exited{done[0], POLLIN, 0};
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const int left =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        const int ready = ::poll(&exited, 1, left);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
    }
    ::close(done[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
#endif
}

void send(EvdevWatchdogMessage::Kind kind)
{
    EvdevWatchdogMessage message{kind};
    ::send(channel, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Reads one message; false when the program has gone.
bool receive()
{
    EvdevWatchdogMessage message;
    iovec data{&message, sizeof message};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * platform::evdevWatchdogMaxDescriptors)];
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(channel, &header, MSG_CMSG_CLOEXEC);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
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
    if (got != sizeof message || message.kind != EvdevWatchdogMessage::arm)
        for (int fd : passed)
            ::close(fd);
    if (got != sizeof message)
        return true;
    switch (message.kind) {
    case EvdevWatchdogMessage::arm:
        // The new set replaces the old; the program still holds those grabs.
        letGo(false);
        held = std::move(passed);
        windows = message.windows;
        break;
    case EvdevWatchdogMessage::disarm:
        letGo(false);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

int main()
{
    // The program's end may close while a message is on its way.
    ::signal(SIGPIPE, SIG_IGN);
    bool asked = false;
    Clock::time_point answerBy{};
    Clock::time_point nextQuestion{};
    for (;;) {
        const auto now = Clock::now();
        std::vector<pollfd> watched{{channel, POLLIN, 0}};
        // Input that waits is the question; while one is open, or during the
        // pause after an answer, the devices are not looked at.
        const bool lookAtDevices = !held.empty() && !asked && now >= nextQuestion;
        if (lookAtDevices)
            for (int fd : held)
                watched.push_back({fd, POLLIN, 0});
        int timeout = -1;
        if (asked)
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(answerBy - now).count());
        else if (!held.empty() && !lookAtDevices)
            timeout =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(nextQuestion - now).count());
        if (timeout < -1)
            timeout = 0;
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready < 0 && errno != EINTR)
            break;

        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Before the limit is looked at: an answer that is already there counts.
            EvdevWatchdogMessage peek;
            const ssize_t size = ::recv(channel, &peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
            if (size == sizeof peek && peek.kind == EvdevWatchdogMessage::ack) {
                asked = false;
                nextQuestion = Clock::now() + questionPause;
            }
            if (!receive()) {
                // The program went away, perhaps killed while holding input:
                // its grabs must not live on in these copies.
                letGo(true);
                return 0;
            }
            if (held.empty())
                asked = false;
        }
        if (asked && Clock::now() >= answerBy) {
            takeWindowsAway();
            letGo(true);
            asked = false;
            send(EvdevWatchdogMessage::freed);
            continue;
        }
        if (lookAtDevices) {
            bool waiting = false;
            for (std::size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents & POLLIN)
                    waiting = true;
            // An unplugged device only reports its end, which is the
            // program's to notice; it asks nothing.
            if (waiting) {
                asked = true;
                answerBy = Clock::now() + answerLimit;
                send(EvdevWatchdogMessage::ping);
            } else if (ready > 0) {
                // Only ends reported: look again after a pause, not in a loop.
                nextQuestion = Clock::now() + questionPause;
            }
        }
    }
    letGo(true);
    return 0;
}
