#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>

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
    explicit X11KeyDecoder(xcb_connection_t *connection);
    ~X11KeyDecoder();
    X11KeyDecoder(const X11KeyDecoder &) = delete;
    X11KeyDecoder &operator=(const X11KeyDecoder &) = delete;

    // False when the server has no usable XKB: then no key can be decoded.
    bool isReady() const { return state_ != nullptr; }

    // Consumes the event when it is one of XKB's; returns whether it was.
    bool handleEvent(const xcb_generic_event_t &event);

    // Shift, Control, Alt, Super, Hyper, Meta, the lock keys and the ISO
    // level and group keys, decided by the key's symbols.
    bool isModifierKey(xcb_keycode_t keycode) const;
    // The key's characters with Control and Alt (Mod1) left out of the
    // current modifier state; empty when the key yields none.
    QString charactersIgnoringModifiers(xcb_keycode_t keycode) const;

private:
    bool loadKeymap();

    xcb_connection_t *connection_;
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
    // Reused for every lookup so that a key press allocates nothing.
    xkb_state *scratch_ = nullptr;
    std::int32_t deviceId_ = -1;
    std::uint8_t firstEvent_ = 0;
    std::uint32_t ignoredMask_ = 0;
};

} // namespace platform
