#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace platform {

// The keyboard's lock state: the locked modifiers (a real modifier mask:
// Caps Lock, Num Lock and whatever else a lock key locks) and the locked
// group (the active layout).
struct X11LockState {
    std::uint8_t modifiers = 0;
    std::uint8_t group = 0;
    bool operator==(const X11LockState &) const = default;
};

// Keeps the keyboard's layout and every lock but Caps Lock as they were when
// the tap took the keyboard: the user wiping the keys can brush a layout
// toggle or Num Lock, and neither may change what the unlock word types or
// outlive the cleaning. (Caps Lock has a guard of its own in the program.)
class X11LockStateGuard {
public:
    // Reads the state now, one round trip; false when the server did not
    // answer (nothing is kept then).
    bool note(xcb_connection_t *connection);
    const std::optional<X11LockState> &noted() const { return noted_; }

    // Puts the group and the locks other than Caps Lock back when `now`
    // differs from the noted state in them.
    void enforce(xcb_connection_t *connection, X11LockState now) const;
    // The same, whatever the state is now.
    void restore(xcb_connection_t *connection) const;

    // Sets the locks in `affected` to those of `state` and the group to its
    // group, on the core keyboard and the devices attached to it. Not waited for.
    static void apply(xcb_connection_t *connection, std::uint8_t affected, X11LockState state);

private:
    std::optional<X11LockState> noted_;
};

} // namespace platform
