/*
 * Two kinds of events are decoded here. XKB events go through handleEvent, which updates state_ or
 * rebuilds the keymap and tells the caller when a lock changed. Grabbed input goes through
 * readGrabEvent, which turns the raw event into a type number and changes no state. For a key's
 * text, the lookups copy the modifiers and group of state_, or of held_ for a held device, into
 * scratch_, leave Control and Alt out, and ask scratch_. The caller feeds held_ itself:
 * startHeldDeviceState creates it, then noteHeldDeviceKey passes it each key.
 */
#include "platform/linux/input/X11EventDecoder.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/input.h"
#include "platform/linux/input/X11FunctionKeyCharacters.h"
#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"
#include "platform/linux/xkb/XkbLatinLayout.h"
#include "platform/linux/xkb/XkbModifierKey.h"

#include <xcb/xinput.h>

#include <cstdarg>
#include <memory>
#include <optional>

namespace platform {

namespace {

// libxkbcommon writes its complaints to stderr by default; this program logs
// nothing.
void silence(xkb_context *, xkb_log_level, const char *, va_list)
{
}

// XKB sends its events under a single response type. The head they share is read through `any`
// first, and its xkbType then tells which of the other members may be read.
union XkbEvent {
    struct {
        std::uint8_t response_type;
        std::uint8_t xkbType;
        std::uint16_t sequence;
        xcb_timestamp_t time;
        std::uint8_t deviceID;
    } any;
    xcb_xkb_new_keyboard_notify_event_t newKeyboard;
    xcb_xkb_map_notify_event_t map;
    xcb_xkb_state_notify_event_t state;
};

} // namespace

// Each step needs the one before it, and a failure returns early with state_ still null, which is
// what isReady() reports. The members already set stay as they are for the destructor to release.
X11EventDecoder::X11EventDecoder(xcb_connection_t *connection) : connection_(connection)
{
    std::uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     nullptr, nullptr, &firstEvent, nullptr))
        return;
    firstEvent_ = firstEvent;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
    if (deviceId_ < 0)
        return;

    // The keymap comes from the server, so the context needs neither the XKB data folders nor the
    // XKB environment variables.
    context_ = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context_)
        return;
    xkb_context_set_log_fn(context_, silence);

    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                 XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // Base, latch and lock are asked for separately, for modifiers and groups alike, because
    // handleEvent hands xkb_state_update_mask all six values; a part left out here could change
    // without an event.
    const std::uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                     XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                     XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details = {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_,
        xcb_xkb_select_events_aux_checked(connection_, static_cast<xcb_xkb_device_spec_t>(deviceId_), events,
                                          0, 0, mapParts, mapParts, &details)));
    if (error)
        return;
    // The events are selected before the keymap is read, so a change that falls in between still
    // arrives as an event instead of being missed.
    loadKeymap();
}

// The unref functions accept null, so this also fits a decoder whose constructor stopped halfway.
X11EventDecoder::~X11EventDecoder()
{
    xkb_state_unref(held_);
    xkb_state_unref(scratch_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

// Builds the new keymap and both states completely before it drops the old ones, so a failure at
// any point leaves the decoder working with what it had. The lock values, the Latin layout and the
// ignored modifiers belong to a keymap and are derived again each time.
bool X11EventDecoder::loadKeymap()
{
    xkb_keymap *keymap =
        xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false; // keep decoding with the keymap we had
    xkb_state *state = xkb_x11_state_new_from_device(keymap, connection_, deviceId_);
    xkb_state *scratch = xkb_state_new(keymap);
    if (!state || !scratch) {
        xkb_state_unref(state);
        xkb_state_unref(scratch);
        xkb_keymap_unref(keymap);
        return false;
    }
    xkb_state_unref(scratch_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    scratch_ = scratch;
    // A held device's state belongs to the old keymap; it starts afresh.
    if (held_)
        startHeldDeviceState();
    // Taken from the fresh state so that the next state event is compared with the locks as they
    // are now, not as they were under the old keymap.
    lockedMods_ = std::uint8_t(xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED));
    lockedGroup_ = std::uint8_t(xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_LOCKED));

    latinLayout_ = firstLatinLayout(keymap_);
    ignoredMask_ = 0;
    for (const char *name : {XKB_MOD_NAME_CTRL, XKB_MOD_NAME_ALT}) {
        // Modifier indexes depend on the keymap, so the mask is built by name. With Control at
        // index 2 and Mod1 at index 3 it becomes 0x4 | 0x8 = 0xc. The bound of 32 keeps the shift
        // within the mask's width.
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, name);
        if (index != XKB_MOD_INVALID && index < 32)
            ignoredMask_ |= 1u << index;
    }
    return true;
}

X11EventDecoder::XkbKind X11EventDecoder::handleEvent(const xcb_generic_event_t &event)
{
    // The top bit marks an event sent by another client and is masked off before comparing. A
    // firstEvent_ of 0 means the extension was never set up, so nothing can be XKB's.
    if (firstEvent_ == 0 || (event.response_type & 0x7f) != firstEvent_)
        return XkbKind::notXkb;
    const auto &xkb = reinterpret_cast<const XkbEvent &>(event);
    // Events of other keyboards, and those that come when the setup failed, are still reported as
    // XKB's so that the caller does not take them for input.
    if (context_ == nullptr || xkb.any.deviceID != deviceId_)
        return XkbKind::xkb;
    switch (xkb.any.xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        // A keyboard change that leaves the keycodes alone does not call for another keymap.
        if (xkb.newKeyboard.changed & XCB_XKB_NKN_DETAIL_KEYCODES)
            loadKeymap();
        break;
    case XCB_XKB_MAP_NOTIFY:
        loadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        // The server sends the complete state, not a difference, so the mask replaces what state_
        // held and no key has to be replayed into it.
        if (state_)
            xkb_state_update_mask(state_, xkb.state.baseMods, xkb.state.latchedMods, xkb.state.lockedMods,
                                  static_cast<xkb_layout_index_t>(xkb.state.baseGroup),
                                  static_cast<xkb_layout_index_t>(xkb.state.latchedGroup),
                                  static_cast<xkb_layout_index_t>(xkb.state.lockedGroup));
        // The exclusive or leaves the bits that differ: from 0x02 to 0x12 it gives 0x10. This
        // value and lockChangePress_ are rewritten by each state event of the device, so a caller
        // should read them right after lockChanged is returned, before handling another event.
        lockedModsChanged_ = lockedMods_ ^ xkb.state.lockedMods;
        // A change made by a request carries that request's major opcode, and its keycode names no
        // key; only a zero opcode with a key press identifies the key behind the change.
        lockChangePress_ = xkb.state.eventType == XCB_KEY_PRESS && xkb.state.requestMajor == 0
                               ? std::optional<xcb_keycode_t>(xkb.state.keycode)
                               : std::nullopt;
        const bool groupChanged = lockedGroup_ != xkb.state.lockedGroup;
        lockedMods_ = xkb.state.lockedMods;
        lockedGroup_ = xkb.state.lockedGroup;
        // lockedMods_ and lockedGroup_ already hold the new values here, so the caller can read
        // them as soon as it sees lockChanged.
        if (lockedModsChanged_ || groupChanged)
            return XkbKind::lockChanged;
        break;
    }
    default:
        break;
    }
    return XkbKind::xkb;
}

// Looks at the symbols the key gives in the current state, and one modifier symbol among several
// is enough. Without a keymap the answer is false, so a press then counts as an ordinary key down.
bool X11EventDecoder::isModifierKey(xcb_keycode_t keycode) const
{
    if (!state_)
        return false;
    const xkb_keysym_t *syms = nullptr;
    int count = xkb_state_key_get_syms(state_, keycode, &syms);
    // A key may have no symbol at the level now active. Its first level in the same layout is then
    // asked, so that Shift or a lock does not hide what kind of key it is.
    if (count <= 0) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, keycode);
        if (layout == XKB_LAYOUT_INVALID)
            return false;
        count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &syms);
    }
    for (int i = 0; i < count; ++i)
        if (isModifierKeysym(syms[i]))
            return true;
    return false;
}

// Replaces held_ with a copy of the core keyboard's modifiers and groups as they are now. If the
// new state cannot be made, held_ is null and the lookups use state_ instead.
void X11EventDecoder::startHeldDeviceState()
{
    if (!state_)
        return;
    xkb_state_unref(held_);
    held_ = xkb_state_new(keymap_);
    if (!held_)
        return;
    const auto mods = [this](xkb_state_component component) {
        return xkb_state_serialize_mods(state_, component);
    };
    const auto layout = [this](xkb_state_component component) {
        return xkb_state_serialize_layout(state_, component);
    };
    // Pressed, latched and locked parts are copied each into its own place, because they end
    // differently: merged into one, a lock could not be told from a key held down.
    xkb_state_update_mask(held_, mods(XKB_STATE_MODS_DEPRESSED), mods(XKB_STATE_MODS_LATCHED),
                          mods(XKB_STATE_MODS_LOCKED), layout(XKB_STATE_LAYOUT_DEPRESSED),
                          layout(XKB_STATE_LAYOUT_LATCHED), layout(XKB_STATE_LAYOUT_LOCKED));
}

// Does nothing until startHeldDeviceState has made a state, so presses and releases should be
// passed on only after that call, and in the order they came.
void X11EventDecoder::noteHeldDeviceKey(xcb_keycode_t keycode, bool down)
{
    if (held_)
        xkb_state_update_key(held_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

QString X11EventDecoder::charactersIgnoringModifiers(xcb_keycode_t keycode, bool fromHeldDevice) const
{
    return characters(keycode, fromHeldDevice, groupOverride_);
}

QString X11EventDecoder::latinCharacters(xcb_keycode_t keycode, bool fromHeldDevice) const
{
    if (!state_ || latinLayout_ == XKB_LAYOUT_INVALID)
        return {};
    xkb_state *source = fromHeldDevice && held_ ? held_ : state_;
    // An imposed group decides in place of the key's own layout, as it does in
    // charactersIgnoringModifiers; the two must agree, or the comparison below would suppress the
    // wrong text. With layouts US (0) and Russian (1) and Russian active, the key giving "й" gives
    // "q" here; with US active the result is empty.
    const xkb_layout_index_t active =
        groupOverride_ ? *groupOverride_ : xkb_state_key_get_layout(source, keycode);
    if (active == latinLayout_)
        return {};
    return characters(keycode, fromHeldDevice, std::uint8_t(latinLayout_));
}

// Fills scratch_ anew on each call, so nothing is left over from the last lookup and state_ and
// held_ keep their real modifiers. Although const, it writes to that shared state, so two lookups
// must not run at once.
QString X11EventDecoder::characters(xcb_keycode_t keycode, bool fromHeldDevice,
                                    std::optional<std::uint8_t> groupOverride) const
{
    if (!state_)
        return {};
    xkb_state *source = fromHeldDevice && held_ ? held_ : state_;
    const auto mods = [this, source](xkb_state_component component) {
        // libxkbcommon turns a letter into a control character while Control is active: Ctrl+C
        // would give U+0003 instead of "c". Shift and the locks stay in, so Ctrl+Shift+C gives
        // "C".
        return xkb_state_serialize_mods(source, component) & ~ignoredMask_;
    };
    // A group held or latched by a group key counts no more than a locked one
    // while a group is imposed.
    const auto layout = [source, groupOverride](xkb_state_component component, xkb_layout_index_t imposed) {
        // With group 1 imposed the three parts become 0, 0 and 1, which add up to group 1 even
        // while a group key is held down.
        return groupOverride ? imposed : xkb_state_serialize_layout(source, component);
    };
    xkb_state_update_mask(scratch_, mods(XKB_STATE_MODS_DEPRESSED), mods(XKB_STATE_MODS_LATCHED),
                          mods(XKB_STATE_MODS_LOCKED), layout(XKB_STATE_LAYOUT_DEPRESSED, 0),
                          layout(XKB_STATE_LAYOUT_LATCHED, 0),
                          layout(XKB_STATE_LAYOUT_LOCKED, groupOverride.value_or(0)));
    // A key's characters nearly always fit; a longer text is asked for again.
    char small[64];
    const int size = xkb_state_key_get_utf8(scratch_, keycode, small, sizeof small);
    // No text means either a key such as an arrow, which gets its function-key character, or one
    // with nothing to give, such as a dead key, which ends as an empty string.
    if (size <= 0) {
        const QChar function = functionKeyCharacter(xkb_state_key_get_one_sym(scratch_, keycode));
        return function.isNull() ? QString() : QString(function);
    }
    // The size returned leaves out the terminating zero and is the full length even when the text
    // was cut. 63 bytes fit with their zero; a size of 64 means the last byte was lost, hence the
    // strict comparison.
    if (static_cast<std::size_t>(size) < sizeof small)
        return QString::fromUtf8(small, size);
    auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
    xkb_state_key_get_utf8(scratch_, keycode, buffer.get(), static_cast<std::size_t>(size) + 1);
    return QString::fromUtf8(buffer.get(), size);
}

namespace {

using GrabEvent = X11EventDecoder::GrabEvent;

// X numbers the left button 1, the middle one 2 and the right one 3, and reports scroll steps as
// presses of 4 to 7. The middle button and those from 8 up share the "other" type.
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
    // Buttons 1 and 3 held give a mask of 0b1010, which becomes XCB_BUTTON_MASK_1 |
    // XCB_BUTTON_MASK_3, and motionType then reports a left drag. Higher buttons are dropped,
    // since motionType does not look at them.
    std::uint16_t state = 0;
    if (pressed & (1u << 1))
        state |= XCB_BUTTON_MASK_1;
    if (pressed & (1u << 2))
        state |= XCB_BUTTON_MASK_2;
    if (pressed & (1u << 3))
        state |= XCB_BUTTON_MASK_3;
    return state;
}

GrabEvent keyEvent(xcb_keycode_t keycode, bool pressed, bool fromHeldDevice,
                   const std::function<bool(xcb_keycode_t)> &isModifierKey)
{
    GrabEvent key;
    key.kind = GrabEvent::Kind::key;
    key.keycode = keycode;
    key.pressed = pressed;
    key.fromHeldDevice = fromHeldDevice;
    // A release is KeyUp for modifier keys too, and isModifierKey is asked only about presses.
    key.type = !pressed ? KeyUp : isModifierKey(keycode) ? FlagsChanged : KeyDown;
    return key;
}

GrabEvent pointerEvent(GrabEvent::Kind kind, std::optional<std::uint32_t> type, bool fromHeldDevice)
{
    GrabEvent pointer;
    // No type, as for the release of a scroll step, leaves the event at its default kind, ignored.
    if (!type)
        return pointer;
    pointer.kind = kind;
    pointer.type = *type;
    pointer.fromHeldDevice = fromHeldDevice;
    return pointer;
}

GrabEvent readDeviceEvent(const xcb_generic_event_t &event,
                          const std::function<bool(xcb_keycode_t)> &isModifierKey)
{
    using Kind = GrabEvent::Kind;
    // Key, button and motion events of the held devices share
    // their head, `detail` included.
    const auto &device = reinterpret_cast<const xcb_input_key_press_event_t &>(event);
    // XInput 2 carries the detail in 32 bits; core keycodes and button numbers take eight.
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
        // The mask's length counts 32-bit words and may be 0, in which case there is no word to
        // read and no button is down. The first word covers buttons up to 31, more than
        // coreButtonState needs.
        const std::uint32_t pressed = xcb_input_button_press_button_mask_length(&motion) > 0 ? buttons[0] : 0;
        return pointerEvent(Kind::motion, motionType(coreButtonState(pressed)), true);
    }
    case XCB_INPUT_HIERARCHY: {
        GrabEvent changed;
        changed.kind = Kind::devicesChanged;
        return changed;
    }
    default:
        return {};
    }
}

} // namespace

X11EventDecoder::GrabEvent
X11EventDecoder::readGrabEvent(const xcb_generic_event_t &event, std::uint8_t xinputOpcode,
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
        return pointerEvent(GrabEvent::Kind::button,
                            buttonPressType(reinterpret_cast<const xcb_button_press_event_t &>(event).detail),
                            false);
    case XCB_BUTTON_RELEASE:
        return pointerEvent(
            GrabEvent::Kind::button,
            buttonReleaseType(reinterpret_cast<const xcb_button_release_event_t &>(event).detail), false);
    case XCB_MOTION_NOTIFY:
        return pointerEvent(GrabEvent::Kind::motion,
                            motionType(reinterpret_cast<const xcb_motion_notify_event_t &>(event).state),
                            false);
    case XCB_GE_GENERIC:
        // Extensions share this one response type, so the major opcode in the event tells whose it
        // is. The event_type read next has a meaning only within XInput.
        if (xinputOpcode == 0 ||
            reinterpret_cast<const xcb_ge_generic_event_t &>(event).extension != xinputOpcode)
            return {};
        return readDeviceEvent(event, isModifierKey);
    default:
        return {};
    }
}

X11EventDecoder::GrabEvent X11EventDecoder::readGrabEvent(const xcb_generic_event_t &event,
                                                          std::uint8_t xinputOpcode) const
{
    // Modifier keys are judged by state_ as it stands at this moment, so earlier XKB events must
    // have gone through handleEvent first.
    return readGrabEvent(
        event, xinputOpcode, [this](xcb_keycode_t keycode) { return isModifierKey(keycode); });
}

} // namespace platform
