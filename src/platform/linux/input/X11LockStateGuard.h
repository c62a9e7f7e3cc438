#pragma once

#include "platform/linux/input/X11LockState.h"

#include <optional>

namespace platform {

// Keeps the keyboard's layout and every lock but Caps Lock as they were when
// the hold took the keyboard: the user wiping the keys can brush a layout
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

private:
    std::optional<X11LockState> noted_;
};

} // namespace platform
