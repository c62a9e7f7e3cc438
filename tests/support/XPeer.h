#pragma once

// Other X clients of the test's display, each on a connection of its own, so
// the server treats them exactly as it treats separate programs:
//   XPeer      a plain client: grabs, XKB caps lock, window state, round trips
//   XTypist    types, clicks, moves and scrolls through XTEST, as a user would
//   XWitness   a focused window plus a hotkey grabbed on the root window; it
//              counts every key, button, motion and hotkey that reaches it

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace e2e {

class XPeer {
public:
    XPeer();
    ~XPeer();
    XPeer(const XPeer &) = delete;
    XPeer &operator=(const XPeer &) = delete;

    bool isUsable() const;
    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // One round trip: everything sent before has been handled by the server.
    void sync() const;

    // Asks for the grab; on success it is released again at once unless kept.
    // The result is the server's grab status, or nullopt without a reply.
    std::optional<std::uint8_t> grabKeyboard(bool keep = false);
    std::optional<std::uint8_t> grabPointer(bool keep = false);
    // Both grabs could be taken (and were given back): nobody holds input.
    bool inputIsFree();
    void ungrabAll();

    // Caps Lock as XKB reports it for the core keyboard; set from outside any
    // key event, as a program (or setxkbmap) would.
    bool capsLockOn() const;
    void setCapsLock(bool on) const;

    bool isViewable(xcb_window_t window) const;
    xcb_window_t inputFocus() const;
    std::optional<std::uint32_t> keycodeOf(std::uint32_t keysym) const;

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    bool xkbReady_ = false;
};

class XTypist : public XPeer {
public:
    // Press and release of the key that yields keysym, or of a letter.
    void key(std::uint32_t keysym);
    void press(std::uint32_t keysym);
    void release(std::uint32_t keysym);
    void type(const QString &letters);
    void click(std::uint8_t button = 1);
    void moveTo(int x, int y);
    void scroll(int steps = 1);
    // Everything typed has reached the server (and thereby every grab).
    void flush() const { sync(); }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
};

struct WitnessCounts {
    int keyPresses = 0;
    int keyReleases = 0;
    int buttons = 0;
    int motions = 0;
    int hotkeys = 0;
    int total() const { return keyPresses + keyReleases + buttons + motions + hotkeys; }
};

class XWitness : public XPeer {
public:
    // A window at the given rectangle, mapped, holding the input focus, with
    // a passive grab of hotkeySym (any modifiers) on the root window.
    XWitness(int x, int y, int width, int height, std::uint32_t hotkeySym);

    xcb_window_t window() const { return window_; }
    void takeFocus() const;
    // Reads what has arrived up to now (after a round trip) and adds it up.
    WitnessCounts collect();
    void reset() { counts_ = {}; }

private:
    xcb_window_t window_ = XCB_NONE;
    std::uint8_t hotkey_ = 0;
    WitnessCounts counts_;
};

// A keysym for a Latin-1 letter or digit.
std::uint32_t keysymOf(QChar c);

namespace keysym {
inline constexpr std::uint32_t capsLock = 0xffe5;
inline constexpr std::uint32_t shiftL = 0xffe1;
inline constexpr std::uint32_t f7 = 0xffc4;
} // namespace keysym

} // namespace e2e
