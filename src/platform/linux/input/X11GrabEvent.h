#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace platform {

// One event read from the hold's connection, as the handler is to hear of
// it: its event type number (platform/input.h) and, for a key, which key.
// Reading it needs nothing but the event, so the mapping from X's buttons,
// button masks and keys to the macOS numbers can be checked without a server.
struct X11GrabEvent {
    enum class Kind : std::uint8_t {
        // Nothing for the handler: not input, sent by another client, of
        // another extension, or the release of a scroll step.
        ignored,
        // A key went down or up; `keycode` names it.
        key,
        // A button went down or up, or a scroll step.
        button,
        motion,
        // Devices were added, removed, enabled or disabled.
        devicesChanged,
    };

    Kind kind = Kind::ignored;
    std::uint32_t type = 0;
    xcb_keycode_t keycode = 0;
    bool pressed = false;
    // An XInput 2 event of a held device, not one of the core grabs.
    bool fromHeldDevice = false;

    // `xinputOpcode` is XInput's major opcode on the connection (0 without
    // it); `isModifierKey` tells the keys whose press is a modifier change
    // (FlagsChanged) rather than a key down in the current keymap.
    static X11GrabEvent read(const xcb_generic_event_t &event, std::uint8_t xinputOpcode,
                             const std::function<bool(xcb_keycode_t)> &isModifierKey);
};

} // namespace platform
