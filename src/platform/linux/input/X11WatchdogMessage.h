#pragma once

#include <cstdint>

namespace platform {

// What the tap and its watchdog helper tell each other, one message per
// packet on the socket pair between them. The helper's end is descriptor 3.
struct X11WatchdogMessage {
    enum Kind : std::uint8_t {
        // Tap → helper: input is taken. `resource` is an X resource of the
        // tap's connection (killing its client frees every grab), `windows`
        // one of the connection the program's windows live on (the shades go
        // with the grabs, so nobody types into a window hidden behind
        // them), the locks are the keyboard's when the tap took it.
        arm = 1,
        // Tap → helper: input is given back; nothing to watch.
        disarm = 2,
        // Tap → helper: the main loop runs (the answer to a ping).
        ack = 3,
        // Helper → tap: input has arrived; answer within the limit.
        ping = 4,
    };

    Kind kind = ack;
    std::uint8_t lockedModifiers = 0;
    std::uint8_t lockedGroup = 0;
    std::uint8_t reserved = 0;
    std::uint32_t resource = 0;
    std::uint32_t windows = 0;
};

static_assert(sizeof(X11WatchdogMessage) == 12);

// The descriptor the helper finds its end of the socket pair on.
inline constexpr int watchdogSocketDescriptor = 3;

} // namespace platform
