#include "platform/linux/input/X11GrabEvent.h"

#include "platform/input.h"

#include <xcb/xinput.h>

#include <optional>

namespace platform {

namespace {

std::uint32_t buttonPressType(std::uint8_t button)
{
    switch (button) {
    case 1:
        return LeftMouseDown;
    case 3:
        return RightMouseDown;
    case 4:
    case 5:
    case 6:
    case 7:
        return ScrollWheel;
    default:
        return OtherMouseDown;
    }
}

std::optional<std::uint32_t> buttonReleaseType(std::uint8_t button)
{
    switch (button) {
    case 1:
        return LeftMouseUp;
    case 3:
        return RightMouseUp;
    case 4:
    case 5:
    case 6:
    case 7:
        return std::nullopt; // a scroll step is one event, reported on press
    default:
        return OtherMouseUp;
    }
}

// The left button wins over the right, the right over the middle; no other
// button makes a move a drag.
std::uint32_t motionType(std::uint16_t state)
{
    if (state & XCB_BUTTON_MASK_1)
        return LeftMouseDragged;
    if (state & XCB_BUTTON_MASK_3)
        return RightMouseDragged;
    if (state & XCB_BUTTON_MASK_2)
        return OtherMouseDragged;
    return MouseMoved;
}

// XInput 2 sets bit n of its button mask for button n; the core state has
// Button1Mask… in bits of their own.
std::uint16_t coreButtonState(std::uint32_t pressed)
{
    std::uint16_t state = 0;
    if (pressed & (1u << 1))
        state |= XCB_BUTTON_MASK_1;
    if (pressed & (1u << 2))
        state |= XCB_BUTTON_MASK_2;
    if (pressed & (1u << 3))
        state |= XCB_BUTTON_MASK_3;
    return state;
}

X11GrabEvent keyEvent(xcb_keycode_t keycode, bool pressed, bool fromHeldDevice,
                      const std::function<bool(xcb_keycode_t)> &isModifierKey)
{
    X11GrabEvent key;
    key.kind = X11GrabEvent::Kind::key;
    key.keycode = keycode;
    key.pressed = pressed;
    key.fromHeldDevice = fromHeldDevice;
    key.type = !pressed ? KeyUp : isModifierKey(keycode) ? FlagsChanged : KeyDown;
    return key;
}

X11GrabEvent pointerEvent(X11GrabEvent::Kind kind, std::optional<std::uint32_t> type, bool fromHeldDevice)
{
    X11GrabEvent pointer;
    if (!type)
        return pointer;
    pointer.kind = kind;
    pointer.type = *type;
    pointer.fromHeldDevice = fromHeldDevice;
    return pointer;
}

X11GrabEvent readDeviceEvent(const xcb_generic_event_t &event,
                             const std::function<bool(xcb_keycode_t)> &isModifierKey)
{
    using Kind = X11GrabEvent::Kind;
    // Key, button and motion events of the held devices share
    // their head, `detail` included.
    const auto &device = reinterpret_cast<const xcb_input_key_press_event_t &>(event);
    const auto detail = static_cast<std::uint8_t>(device.detail);
    switch (device.event_type) {
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_KEY_RELEASE:
        return keyEvent(detail, device.event_type == XCB_INPUT_KEY_PRESS, true, isModifierKey);
    case XCB_INPUT_BUTTON_PRESS:
        return pointerEvent(Kind::button, buttonPressType(detail), true);
    case XCB_INPUT_BUTTON_RELEASE:
        return pointerEvent(Kind::button, buttonReleaseType(detail), true);
    case XCB_INPUT_MOTION: {
        const auto &motion = reinterpret_cast<const xcb_input_motion_event_t &>(event);
        const std::uint32_t *buttons = xcb_input_button_press_button_mask(&motion);
        const std::uint32_t pressed = xcb_input_button_press_button_mask_length(&motion) > 0 ? buttons[0] : 0;
        return pointerEvent(Kind::motion, motionType(coreButtonState(pressed)), true);
    }
    case XCB_INPUT_HIERARCHY: {
        X11GrabEvent changed;
        changed.kind = Kind::devicesChanged;
        return changed;
    }
    default:
        return {};
    }
}

} // namespace

X11GrabEvent X11GrabEvent::read(const xcb_generic_event_t &event, std::uint8_t xinputOpcode,
                                const std::function<bool(xcb_keycode_t)> &isModifierKey)
{
    // The switch is on the whole response type: an event another client
    // sent has its top bit set and matches no case, since only what the
    // grabs deliver is input.
    switch (event.response_type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        return keyEvent(reinterpret_cast<const xcb_key_press_event_t &>(event).detail,
                        event.response_type == XCB_KEY_PRESS, false, isModifierKey);
    case XCB_BUTTON_PRESS:
        return pointerEvent(Kind::button,
                            buttonPressType(reinterpret_cast<const xcb_button_press_event_t &>(event).detail),
                            false);
    case XCB_BUTTON_RELEASE:
        return pointerEvent(
            Kind::button,
            buttonReleaseType(reinterpret_cast<const xcb_button_release_event_t &>(event).detail), false);
    case XCB_MOTION_NOTIFY:
        return pointerEvent(Kind::motion,
                            motionType(reinterpret_cast<const xcb_motion_notify_event_t &>(event).state),
                            false);
    case XCB_GE_GENERIC:
        if (xinputOpcode == 0 ||
            reinterpret_cast<const xcb_ge_generic_event_t &>(event).extension != xinputOpcode)
            return {};
        return readDeviceEvent(event, isModifierKey);
    default:
        return {};
    }
}

} // namespace platform
