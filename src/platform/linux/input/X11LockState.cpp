/*
 * Sets the chosen lock modifiers and the group of the core keyboard in one XKB request, flushed
 * without awaiting an answer.
 */
#include "platform/linux/input/X11LockState.h"

#include "platform/linux/x11/XcbXkb.h"

namespace platform {

void applyLockState(xcb_connection_t *connection, std::uint8_t affected, X11LockState state)
{
    xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, affected,
                             std::uint8_t(state.modifiers & affected), 1, state.group, 0, 0, 0);
    xcb_flush(connection);
}

} // namespace platform
