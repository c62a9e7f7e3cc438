/*
 * Reads and changes the caps-lock state of the core keyboard with XKB requests. A handle from
 * opening is the key to a connection in a map, and reading and writing look it up there first. An
 * unknown handle or a broken connection makes both do nothing, and connections stay in the map as
 * long as the object lives.
 */
#include "platform/linux/input/X11CapsLock.h"

#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

namespace platform {

std::uint32_t X11CapsLock::open()
{
    auto connection = std::make_unique<X11Connection>();
    if (!connection->isUsable())
        return 0;
    xcb_connection_t *c = connection->get();
    // The server refuses other XKB requests on a connection that has not sent this one first.
    const XcbReply<xcb_xkb_use_extension_reply_t> reply(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    // The counter wraps to 0 after the largest handle is given out; from then on opening fails, so
    // 0 is never handed out and no handle is used twice.
    if (!reply || !reply->supported || nextHandle_ == 0)
        return 0;
    const std::uint32_t handle = nextHandle_++;
    connections_.emplace(handle, std::move(connection));
    return handle;
}

X11Connection *X11CapsLock::connection(std::uint32_t handle) const
{
    const auto it = connections_.find(handle);
    if (it == connections_.end() || !it->second->isUsable())
        return nullptr;
    return it->second.get();
}

void X11CapsLock::get(std::uint32_t handle, bool *on) const
{
    X11Connection *connection = this->connection(handle);
    if (!connection || !on)
        return;
    xcb_connection_t *c = connection->get();
    const XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // Without a reply *on keeps its value, so the caller should set it beforehand.
    if (state)
        *on = (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
}

// Only the Lock bit is in the mask of affected modifiers, so other locks, such as Num Lock, stay
// as they are.
void X11CapsLock::set(std::uint32_t handle, bool on) const
{
    X11Connection *connection = this->connection(handle);
    if (!connection)
        return;
    xcb_connection_t *c = connection->get();
    // Checked, so that a refusal is collected here instead of piling up
    // unread on a connection that reads no events.
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
        c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
    const XcbReply<xcb_generic_error_t> refusal(xcb_request_check(c, cookie));
}

} // namespace platform
