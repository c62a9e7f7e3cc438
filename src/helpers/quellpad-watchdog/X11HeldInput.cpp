#include "helpers/quellpad-watchdog/HeldInput.h"

#include "platform/linux/input/X11LockState.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <unistd.h>

#include <cstdint>
#include <memory>

namespace platform {

namespace {

constexpr std::uint8_t everyLock = 0xff;

// The X server's grabs, all on one connection of the hold's. The watchdog
// learns of input from XInput 2 raw events on the root window, which every
// client gets whatever the grabs, on a connection of its own made at the
// first arm. Giving input back kills the hold's X client, which frees
// keyboard and pointer at once, and puts the keyboard's locks back as they
// were at the start; a program that went away lost its grabs with its
// connections, and only the locks are put back. Raw events are selected
// only while listening: while input keeps coming the watchdog wakes once
// per question, not once per event.
class X11HeldInput final : public HeldInput {
public:
    bool arm(const WatchdogMessage &message, std::vector<int> descriptors) override
    {
        // Nothing of this kind comes with descriptors.
        for (int fd : descriptors)
            ::close(fd);
        // Made again after a server that went away.
        if (!isConnected())
            connect();
        armed_ = true;
        resource_ = message.connection;
        locks_ = {message.lockedModifiers, message.lockedGroup};
        return usable_;
    }

    void disarm() override { armed_ = false; }

    void addWatched(std::vector<pollfd> &watched, bool listening) override
    {
        // The connection is read whether or not it listens: what the server
        // says must not pile up, and its end must be seen.
        if (!x11_)
            return;
        listen(armed_ && listening);
        watched.push_back({xcb_get_file_descriptor(x11_->get()), POLLIN, 0});
    }

    bool heard(const pollfd *watched, std::size_t count) override
    {
        if (!x11_)
            return false;
        xcb_connection_t *c = x11_->get();
        if ((count == 0 || !watched[0].revents) && !xcb_connection_has_error(c))
            return false;
        // One read of the socket, then what it brought: a flood of input must not
        // keep the answers waiting.
        bool input = false;
        for (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}; event;
             event.reset(xcb_poll_for_queued_event(c)))
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC &&
                reinterpret_cast<xcb_ge_generic_event_t *>(event.get())->extension == xinputOpcode_)
                input = true;
        if (xcb_connection_has_error(c)) {
            // The server has gone, and every grab on it.
            x11_.reset();
            armed_ = false;
            return false;
        }
        return input && armed_;
    }

    void giveBack() override
    {
        // The server closes the hold's connection: both grabs and the device
        // grabs end with it, the hidden cursor shows again. The program finds
        // its hold gone when it runs again and ends its cleaning.
        if (armed_ && isConnected()) {
            xcb_kill_client(x11_->get(), resource_);
            restoreLocks();
        }
        armed_ = false;
    }

    void programGone() override
    {
        // Its grabs went with its connections; what changed the locks while
        // nobody guarded them is put right here.
        if (armed_ && isConnected())
            restoreLocks();
        armed_ = false;
    }

private:
    // A new connection; false without XInput 2.1 (raw events past the
    // grabs) or XKB.
    bool connect()
    {
        x11_ = std::make_unique<X11Connection>();
        xinputOpcode_ = 0;
        usable_ = false;
        listening_ = false;
        if (!x11_->isUsable())
            return false;
        xcb_connection_t *c = x11_->get();
        const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(c, &xcb_input_id);
        if (!xinput || !xinput->present)
            return false;
        xinputOpcode_ = xinput->major_opcode;
        // Raw events reach every client selecting them on the root window,
        // grabs or not, from XInput 2.1 on.
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2 ||
            (version->major_version == 2 && version->minor_version < 1))
            return false;
        XcbReply<xcb_xkb_use_extension_reply_t> xkb(
            xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
        usable_ = xkb && xkb->supported;
        return usable_;
    }

    bool isConnected() const { return x11_ && !xcb_connection_has_error(x11_->get()); }

    void listen(bool on)
    {
        if (on == listening_ || !usable_)
            return;
        listening_ = on;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL, 1},
                    on ? std::uint32_t(
                             XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)
                       : 0u};
        xcb_input_xi_select_events(x11_->get(), x11_->root(), 1, &selection.head);
        xcb_flush(x11_->get());
    }

    void restoreLocks()
    {
        applyLockState(x11_->get(), everyLock, locks_);
        // Wait for the server, so that whoever looks next finds it done.
        const XcbReply<xcb_get_input_focus_reply_t> settled(
            xcb_get_input_focus_reply(x11_->get(), xcb_get_input_focus(x11_->get()), nullptr));
    }

    std::unique_ptr<X11Connection> x11_;
    std::uint8_t xinputOpcode_ = 0;
    bool usable_ = false;
    // Raw events are selected: input would be heard.
    bool listening_ = false;

    bool armed_ = false;
    std::uint32_t resource_ = 0;
    X11LockState locks_;
};

} // namespace

std::unique_ptr<HeldInput> makeX11HeldInput()
{
    return std::make_unique<X11HeldInput>();
}

} // namespace platform
