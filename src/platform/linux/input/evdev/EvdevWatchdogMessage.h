#pragma once

#include <cstdint>

namespace platform {

// What the tap and its watchdog helper tell each other, one message per
// packet on the socket pair between them. The helper's end is descriptor 3.
struct EvdevWatchdogMessage {
    enum Kind : std::uint8_t {
        // Tap → helper, with the held devices' descriptors attached: watch
        // over these grabs (they replace any earlier set). `windows` is an X
        // resource of the connection the program's windows live on (0:
        // none): when the helper frees input it takes them off the screens
        // too, so that nobody types into a window hidden behind a shade.
        arm = 1,
        // Tap → helper: input is given back; the helper lets go of its copies.
        disarm = 2,
        // Tap → helper: the main loop runs (the answer to a ping).
        ack = 3,
        // Helper → tap: input is waiting; answer within the limit.
        ping = 4,
        // Helper → tap: no answer came, the grabs are released.
        freed = 5,
    };

    Kind kind = ack;
    std::uint8_t reserved[3] = {};
    std::uint32_t descriptors = 0;
    std::uint32_t windows = 0;
};

static_assert(sizeof(EvdevWatchdogMessage) == 12);

// The descriptor the helper finds its end of the socket pair on.
inline constexpr int evdevWatchdogSocketDescriptor = 3;
// At most this many devices are watched over (the kernel passes at most 253
// descriptors in one message).
inline constexpr int evdevWatchdogMaxDescriptors = 128;

} // namespace platform
