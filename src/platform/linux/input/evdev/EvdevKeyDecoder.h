#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {

// The display server's keymap for the seat, in xkbcommon's text form, and
// the layout it has locked; empty when it tells none.
struct EvdevSessionKeymap {
    QByteArray text;
    std::uint32_t layout = 0;
};

// Turns the kernel's key codes into characters with the session's keymap.
// Nothing above the kernel sees a key while the devices are held, so
// the modifier state is the decoder's own, followed from the keys it is
// given: Shift and AltGr (the level shifts) count, Control, Alt and Super do
// not, as the characters are meant with those ignored. Caps Lock and Num
// Lock count as the keyboard's lights showed them when the hold began: they
// cannot change since.
class EvdevKeyDecoder {
public:
    // The display server's keymap, or where it tells none: the keymap named
    // by the environment (XKB_DEFAULT_RULES, _MODEL, _LAYOUT, _VARIANT,
    // _OPTIONS), else the system's keyboard setting (/etc/default/keyboard),
    // else xkbcommon's defaults.
    explicit EvdevKeyDecoder(const EvdevSessionKeymap &session = {});
    ~EvdevKeyDecoder();
    EvdevKeyDecoder(const EvdevKeyDecoder &) = delete;
    EvdevKeyDecoder &operator=(const EvdevKeyDecoder &) = delete;

    bool isReady() const { return state_ != nullptr; }

    // Starts afresh: no key held, Caps Lock and Num Lock as given.
    void reset(bool capsLock, bool numLock);
    // A key of a held device went down (true) or up; evdev code.
    void noteKey(std::uint16_t code, bool down);

    bool isModifierKey(std::uint16_t code) const;
    QString charactersIgnoringModifiers(std::uint16_t code) const;
    // What the same key types, with the same shifts and locks, in the
    // keymap's first layout with Latin letters; empty when that layout is
    // the one the key is read in now, or the keymap has none.
    QString latinCharacters(std::uint16_t code) const;

private:
    void loadNamedKeymap();
    // Sets scratch_ to the shifts and locks of the moment, in `layout`.
    void prepareScratch(std::uint32_t layout) const;
    QString scratchCharacters(std::uint16_t code) const;

    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    // Fed only with the level-shift keys.
    xkb_state *state_ = nullptr;
    // The state a key is read in: the shifts of state_ and Caps Lock.
    xkb_state *scratch_ = nullptr;
    std::uint32_t capsMask_ = 0;
    std::uint32_t numMask_ = 0;
    std::uint32_t layout_ = 0;
    // XKB_LAYOUT_INVALID (all ones) when the keymap has no Latin layout.
    std::uint32_t latinLayout_ = 0xffffffffu;
    // The locks, which nothing can change while the devices are held.
    std::uint32_t locked_ = 0;
};

} // namespace platform
