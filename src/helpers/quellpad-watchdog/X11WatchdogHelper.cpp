#include "helpers/quellpad-watchdog/X11WatchdogHelper.h"

#include "platform/linux/x11/X11ClientWindows.h"
#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

#include <xcb/xinput.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr std::uint8_t allLocks = 0xff;

} // namespace

X11WatchdogHelper::X11WatchdogHelper(int socket, std::chrono::milliseconds answerLimit,
                                     std::chrono::milliseconds pingSpacing)
    : socket_(socket), answerLimit_(answerLimit), pingSpacing_(pingSpacing)
{
    if (!x11_.isUsable() || root_ == XCB_NONE)
        return;

    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    xinputOpcode_ = xinput->major_opcode;
    // Raw events reach every client selecting them on the root window,
    // grabs or not, from XInput 2.1 on.
    XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return;
    XcbReply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    usable_ = xkb && xkb->supported;
}

X11WatchdogHelper::~X11WatchdogHelper() = default;

int X11WatchdogHelper::run()
{
    while (!done_) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {xcb_get_file_descriptor(connection_), POLLIN, 0}};
        const int ready = ::poll(fds, 2, pollTimeoutMs());
        if (ready < 0 && errno != EINTR)
            return 1;
        if (fds[1].revents || xcb_connection_has_error(connection_))
            readX();
        if (xcb_connection_has_error(connection_))
            return 1;
        // The socket last: an answer that came while the events were read
        // counts before the limit is looked at.
        readSocket();
        if (done_)
            break;
        if (awaitingSince_ && Clock::now() - *awaitingSince_ >= answerLimit_)
            fire();
        pingIfDue();
    }
    return 0;
}

void X11WatchdogHelper::readSocket()
{
    for (;;) {
        X11WatchdogMessage message;
        const ssize_t got = ::recv(socket_, &message, sizeof message, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            // The program is gone. Its grabs went with its connections; what
            // changed the locks while nobody guarded them is put right here.
            if (armed_)
                restoreLocks();
            done_ = true;
            return;
        }
        if (got == sizeof message)
            handle(message);
    }
}

void X11WatchdogHelper::handle(const X11WatchdogMessage &message)
{
    switch (message.kind) {
    case X11WatchdogMessage::arm:
        armed_ = true;
        resource_ = message.resource;
        windows_ = message.windows;
        locks_ = {message.lockedModifiers, message.lockedGroup};
        inputPending_ = false;
        awaitingSince_.reset();
        listen(true);
        break;
    case X11WatchdogMessage::disarm:
        armed_ = false;
        inputPending_ = false;
        awaitingSince_.reset();
        listen(false);
        break;
    case X11WatchdogMessage::ack:
        awaitingSince_.reset();
        // Listening again for the input that calls for the next question.
        if (armed_ && !inputPending_)
            listen(true);
        break;
    default:
        break;
    }
}

void X11WatchdogHelper::readX()
{
    // One read of the socket, then what it brought: a flood of input must not
    // keep the answers waiting.
    bool input = false;
    for (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}; event;
         event.reset(xcb_poll_for_queued_event(connection_)))
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC &&
            reinterpret_cast<xcb_ge_generic_event_t *>(event.get())->extension == xinputOpcode_)
            input = true;
    if (!input || !armed_)
        return;
    // One event is all it takes to ask; until the answer is in, more of them
    // would only wake this process for nothing.
    inputPending_ = true;
    listen(false);
}

void X11WatchdogHelper::listen(bool on)
{
    if (on == listening_)
        return;
    listening_ = on;
    selectRawEvents(on);
}

void X11WatchdogHelper::selectRawEvents(bool on)
{
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{
        {XCB_INPUT_DEVICE_ALL, 1},
        on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)
           : 0u};
    xcb_input_xi_select_events(connection_, root_, 1, &selection.head);
    xcb_flush(connection_);
}

void X11WatchdogHelper::pingIfDue()
{
    if (!armed_ || !inputPending_ || awaitingSince_)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastPing_ < pingSpacing_)
        return;
    const X11WatchdogMessage ping{X11WatchdogMessage::ping};
    if (::send(socket_, &ping, sizeof ping, MSG_DONTWAIT | MSG_NOSIGNAL) != sizeof ping)
        return;
    inputPending_ = false;
    lastPing_ = now;
    awaitingSince_ = now;
}

void X11WatchdogHelper::fire()
{
    // The shades go first, so that no key reaches a window still hidden
    // behind them. Then the server closes the tap's connection: both grabs
    // and the device grabs end with it, the hidden cursor shows again. The
    // program finds its tap gone when it runs again and ends its cleaning.
    unmapClientWindows(connection_, root_, windows_);
    xcb_kill_client(connection_, resource_);
    restoreLocks();
    armed_ = false;
    inputPending_ = false;
    awaitingSince_.reset();
    listen(false);
}

void X11WatchdogHelper::restoreLocks()
{
    applyLockState(connection_, allLocks, locks_);
    // Wait for the server, so that whoever looks next finds it done.
    const XcbReply<xcb_get_input_focus_reply_t> settled(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

int X11WatchdogHelper::pollTimeoutMs() const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> wake;
    if (awaitingSince_)
        wake = *awaitingSince_ + answerLimit_;
    else if (armed_ && inputPending_)
        wake = lastPing_ + pingSpacing_;
    if (!wake)
        return -1; // nothing to wait for: sleep until something arrives
    // Rounded up, so that a wake-up never comes a moment too early.
    return int(std::max<std::int64_t>(0, duration_cast<milliseconds>(*wake - now).count() + 1));
}

} // namespace platform
