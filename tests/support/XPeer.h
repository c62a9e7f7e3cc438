#pragma once

// Another X client of the test's display, on a connection of its own, so the
// server treats it exactly as it treats a separate program: it asks for the
// grabs the lock holds, reads Caps Lock through XKB, the cursor through
// XFixes, the pointer and the windows, and makes windows of its own.
// XTypist adds typing through XTEST, XWitness a window that counts its input.

#include <QList>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace xpeer {

// The server's grab status (XCB_GRAB_STATUS_*), or nullopt without a reply.
using GrabStatus = std::optional<std::uint8_t>;
inline constexpr GrabStatus grabGranted{XCB_GRAB_STATUS_SUCCESS};
inline constexpr GrabStatus alreadyGrabbed{XCB_GRAB_STATUS_ALREADY_GRABBED};

// The keyboard's locked modifiers (a real modifier mask: Caps Lock, Num Lock
// and whatever else a lock key locks) and its locked group (the layout).
struct LockState {
    std::uint8_t modifiers = 0;
    std::uint8_t group = 0;
    bool operator==(const LockState &) const = default;
};

class XPeer {
public:
    XPeer();
    ~XPeer();
    XPeer(const XPeer &) = delete;
    XPeer &operator=(const XPeer &) = delete;

    // Connected, with XKB.
    bool isUsable() const;
    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return screen_ ? screen_->root : xcb_window_t(XCB_NONE); }
    // One round trip: everything sent before has been handled by the server.
    void sync() const;

    // Asks for the grab and, when granted, gives it back at once.
    GrabStatus grabKeyboard() { return grab(Device::Keyboard, false); }
    GrabStatus grabPointer() { return grab(Device::Pointer, false); }
    // Asks for the grab and keeps it when granted, until ungrabAll().
    GrabStatus holdKeyboard() { return grab(Device::Keyboard, true); }
    GrabStatus holdPointer() { return grab(Device::Pointer, true); }
    // Both grabs could be taken (and were given back): nobody holds input.
    bool inputIsFree();
    void ungrabAll();

    // Caps Lock as XKB reports it for the core keyboard; set from outside any
    // key event, as a program (or setxkbmap) would.
    bool capsLockOn() const;
    void setCapsLock(bool on) const;
    LockState lockState() const;
    // Every locked modifier and the group at once.
    void setLockState(LockState state) const;
    // The real modifier that Num Lock locks (0 when no key locks it).
    std::uint8_t numLockMask() const;

    QPoint pointerPosition() const;
    // Whether the cursor on screen now is fully transparent.
    bool cursorIsBlank() const;
    bool isViewable(xcb_window_t window) const;
    xcb_window_t inputFocus() const;
    // Children of the root, bottom first.
    QList<xcb_window_t> stackingOrder() const;
    std::optional<std::uint8_t> keycodeOf(std::uint32_t keysym) const;

    // A mapped window of this client; override-redirect ones are stacked by
    // nobody but their owner.
    xcb_window_t createWindow(const QRect &area, bool overrideRedirect = false, std::uint32_t eventMask = 0);
    void raise(xcb_window_t window);

private:
    enum class Device { Keyboard, Pointer };
    GrabStatus grab(Device device, bool keep);

    xcb_connection_t *connection_ = nullptr;
    const xcb_screen_t *screen_ = nullptr;
    bool xkbReady_ = false;
};

} // namespace xpeer
