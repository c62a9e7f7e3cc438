/*
 * Reads and sets the Caps Lock state of the core keyboard through XKB requests, each waiting for
 * its answer. An object comes only from open(), so the extension has been negotiated before isOn()
 * or set() can run.
 */
#include "platform/linux/input/X11CapsLock.h"

#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

namespace platform {

std::unique_ptr<X11CapsLock> X11CapsLock::open()
{
    std::unique_ptr<X11CapsLock> capsLock(new X11CapsLock);
    if (!capsLock->connection_.isUsable())
        return nullptr;
    xcb_connection_t *c = capsLock->connection_.get();
    // A client has to ask for XKB once per connection before the server accepts its other XKB
    // requests.
    const XcbReply<xcb_xkb_use_extension_reply_t> reply(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    if (!reply || !reply->supported)
        return nullptr;
    return capsLock;
}

bool X11CapsLock::isOn()
{
    if (!connection_.isUsable())
        return false;
    xcb_connection_t *c = connection_.get();
    const XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // Only the locked modifiers count, and a missing reply reads as off.
    return state && (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
}

void X11CapsLock::set(bool on)
{
    if (!connection_.isUsable())
        return;
    xcb_connection_t *c = connection_.get();
    // Checked, so that a refusal is collected here instead of piling up
    // unread on a connection that reads no events.
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
        c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
    const XcbReply<xcb_generic_error_t> refusal(xcb_request_check(c, cookie));
}

} // namespace platform
