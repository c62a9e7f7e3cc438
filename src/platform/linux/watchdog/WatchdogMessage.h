#pragma once

#include <cstdint>

namespace platform {

// What the program and its watchdog helper (quellpad-watchdog) tell each
// other, one message per packet on the socket pair between them, whichever
// input backend holds input. The helper's end is descriptor 3.
struct WatchdogMessage {
    enum Kind : std::uint8_t {
        // Program → helper: input is taken, as `hold` says; this hold
        // replaces any earlier one. `windows` is an X resource of the
        // connection the program's windows live on (0: none): when the
        // helper frees input it takes them off the screens first, so that
        // nobody types into a window hidden behind a shade.
        arm = 1,
        // Program → helper: input is given back; nothing to watch.
        disarm = 2,
        // Program → helper: the main loop runs (the answer to a ping).
        ack = 3,
        // Helper → program: input has arrived; answer within the limit.
        ping = 4,
        // Helper → program: no answer came, input is free again.
        freed = 5,
    };

    // What an arm holds.
    enum Hold : std::uint8_t {
        none = 0,
        // The X server's grabs, all on one connection of the hold's:
        // `connection` is an X resource of it (killing its client ends every
        // grab), the locks are the keyboard's when the hold took it.
        x11Grabs = 1,
        // The kernel's devices (EVIOCGRAB): duplicates of their descriptors
        // come with the message, `descriptors` of them; the helper ends the
        // grabs on those (the same open files).
        evdevGrabs = 2,
    };

    Kind kind = ack;
    Hold hold = none;
    std::uint8_t lockedModifiers = 0;
    std::uint8_t lockedGroup = 0;
    std::uint32_t connection = 0;
    std::uint32_t windows = 0;
    std::uint32_t descriptors = 0;
};

static_assert(sizeof(WatchdogMessage) == 16);

// The descriptor the helper finds its end of the socket pair on.
inline constexpr int watchdogSocketDescriptor = 3;
// At most this many devices are watched over (the kernel passes at most 253
// descriptors in one message).
inline constexpr int watchdogMaxDescriptors = 128;

} // namespace platform
