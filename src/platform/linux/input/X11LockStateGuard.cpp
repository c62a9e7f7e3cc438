/*
 * Remembers the keyboard's locked modifiers and group, and writes them back through
 * applyLockState() with Caps Lock left as it is. Until note() has succeeded once, enforce() and
 * restore() send nothing.
 */
#include "platform/linux/input/X11LockStateGuard.h"

#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

namespace platform {

namespace {

constexpr std::uint8_t allButCapsLock = std::uint8_t(0xff & ~XCB_MOD_MASK_LOCK);

} // namespace

bool X11LockStateGuard::note(xcb_connection_t *connection)
{
    XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // A failed reading keeps whatever was noted earlier.
    if (!state)
        return false;
    noted_ = X11LockState{state->lockedMods, state->lockedGroup};
    return true;
}

void X11LockStateGuard::enforce(xcb_connection_t *connection, X11LockState now) const
{
    if (!noted_)
        return;
    // Noted 0x10 and now 0x12 differ by 0x02, Caps Lock alone, so with an equal group nothing is
    // sent.
    if (now.group == noted_->group && ((now.modifiers ^ noted_->modifiers) & allButCapsLock) == 0)
        return;
    applyLockState(connection, allButCapsLock, *noted_);
}

void X11LockStateGuard::restore(xcb_connection_t *connection) const
{
    if (noted_)
        applyLockState(connection, allButCapsLock, *noted_);
}

} // namespace platform
