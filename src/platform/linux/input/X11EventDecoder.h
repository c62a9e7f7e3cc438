#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {

// Turns what the hold's connection reads into what the handler hears of it:
// each grabbed event's type number and, for a key, whether it is a modifier
// key and which characters it gives in the active layout. Follows the
// keyboard through the XKB events of its connection (state, layout and
// keymap changes), so it must see every event of that connection before the
// key events that follow it.
class X11EventDecoder {
public:
    // One event read from the grabs, as the handler is to hear of it: its
    // event type number (platform/input.h) and, for a key, which key.
    struct GrabEvent {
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
    };

    // Reading a grabbed event needs nothing but the event, so the mapping
    // from X's buttons, button masks and keys to the macOS numbers can be
    // checked without a server. `xinputOpcode` is XInput's major opcode on
    // the connection (0 without it); `isModifierKey` tells the keys whose
    // press is a modifier change (FlagsChanged) rather than a key down.
    static GrabEvent readGrabEvent(const xcb_generic_event_t &event, std::uint8_t xinputOpcode,
                                   const std::function<bool(xcb_keycode_t)> &isModifierKey);
    // The same, with this keymap's modifier keys.
    GrabEvent readGrabEvent(const xcb_generic_event_t &event, std::uint8_t xinputOpcode) const;

    // What an XKB event of the connection was to the decoder.
    enum class XkbKind {
        notXkb,
        xkb,
        // The locked modifiers or the locked group changed.
        lockChanged,
    };

    explicit X11EventDecoder(xcb_connection_t *connection);
    ~X11EventDecoder();
    X11EventDecoder(const X11EventDecoder &) = delete;
    X11EventDecoder &operator=(const X11EventDecoder &) = delete;

    // False when the server has no usable XKB: then no key can be decoded.
    bool isReady() const { return state_ != nullptr; }

    // Consumes the event when it is one of XKB's.
    XkbKind handleEvent(const xcb_generic_event_t &event);

    // The keyboard's locked modifiers (real modifier mask) and locked group,
    // as its latest state said.
    std::uint8_t lockedModifiers() const { return lockedMods_; }
    std::uint8_t lockedGroup() const { return lockedGroup_; }
    // Which locked modifiers the latest lock change touched, and the key
    // whose press made it (none when a release or a request did).
    std::uint8_t lastLockedModifiersChanged() const { return lockedModsChanged_; }
    std::optional<xcb_keycode_t> lastLockChangePress() const { return lockChangePress_; }

    // Characters come from this group rather than the active one, whatever
    // group keys do meanwhile; nullopt follows the active group again.
    void setGroupOverride(std::optional<std::uint8_t> group) { groupOverride_ = group; }

    // Shift, Control, Alt, Super, Hyper, Meta, the lock keys and the ISO
    // level and group keys, decided by the key's symbols.
    bool isModifierKey(xcb_keycode_t keycode) const;
    // The key's characters with Control and Alt (Mod1) left out of the
    // current modifier state. A key without text (an arrow, an F-key) gives
    // its function-key character; dead keys and Compose give nothing.
    //
    // Keys of the held devices change no state on the server, so
    // the decoder keeps theirs (`fromHeldDevice`): it starts as the core
    // keyboard's was when they were taken, and follows their keys in this
    // keymap, which is the one the characters come from.
    QString charactersIgnoringModifiers(xcb_keycode_t keycode, bool fromHeldDevice = false) const;
    // The same in the keymap's first layout with Latin letters; empty when
    // that is the layout the characters above come from, or there is none.
    QString latinCharacters(xcb_keycode_t keycode, bool fromHeldDevice = false) const;
    void startHeldDeviceState();
    void noteHeldDeviceKey(xcb_keycode_t keycode, bool down);

private:
    bool loadKeymap();
    QString characters(xcb_keycode_t keycode, bool fromHeldDevice, std::optional<std::uint8_t> group) const;

    xcb_connection_t *connection_;
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
    // Reused for every lookup so that a key press allocates nothing.
    xkb_state *scratch_ = nullptr;
    xkb_state *held_ = nullptr;
    std::int32_t deviceId_ = -1;
    std::uint8_t firstEvent_ = 0;
    std::uint32_t ignoredMask_ = 0;
    // XKB_LAYOUT_INVALID (all ones) when the keymap has no Latin layout.
    std::uint32_t latinLayout_ = 0xffffffffu;
    std::uint8_t lockedMods_ = 0;
    std::uint8_t lockedGroup_ = 0;
    std::uint8_t lockedModsChanged_ = 0;
    std::optional<xcb_keycode_t> lockChangePress_;
    std::optional<std::uint8_t> groupOverride_;
};

} // namespace platform
