#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {

// Turns key codes read from a grab into what the program asks of a key: is
// it a modifier key, and which characters does it give in the active layout.
// Follows the keyboard through the XKB events of its connection (state,
// layout and keymap changes), so it must see every event of that connection
// before the key events that follow it.
class X11KeyDecoder {
public:
    // What an event of the connection was to the decoder.
    enum class Kind {
        notXkb,
        xkb,
        // The locked modifiers or the locked group changed.
        lockChanged,
    };

    explicit X11KeyDecoder(xcb_connection_t *connection);
    ~X11KeyDecoder();
    X11KeyDecoder(const X11KeyDecoder &) = delete;
    X11KeyDecoder &operator=(const X11KeyDecoder &) = delete;

    // False when the server has no usable XKB: then no key can be decoded.
    bool isReady() const { return state_ != nullptr; }

    // Consumes the event when it is one of XKB's.
    Kind handleEvent(const xcb_generic_event_t &event);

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
