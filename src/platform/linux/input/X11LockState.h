#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace platform {

// The keyboard's lock state: the locked modifiers (a real modifier mask:
// Caps Lock, Num Lock and whatever else a lock key locks) and the locked
// group (the active layout).
struct X11LockState {
    std::uint8_t modifiers = 0;
    std::uint8_t group = 0;
    bool operator==(const X11LockState &) const = default;
};

// Sets the locks in `affected` to those of `state` and the group to its
// group, on the core keyboard and the devices attached to it. Flushed, not
// waited for.
void applyLockState(xcb_connection_t *connection, std::uint8_t affected, X11LockState state);

} // namespace platform
