#pragma once

#include "platform/input.h"
#include "platform/linux/input/X11KeyDecoder.h"
#include "platform/linux/input/X11LockStateGuard.h"
#include "platform/linux/x11/X11Connection.h"

#include <QObject>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

class X11DeviceGrabs;
class X11WatchdogProcess;

// The tap on X11: active grabs of keyboard and pointer on the root window,
// and of every physical device, taken on a connection of the tap's own. The server drops every grab the
// moment that connection closes, whether the tap is destroyed or the process
// dies, so input can never stay locked behind a dead program; a program that
// is alive but does not serve its grabs (stopped, hung) has its connection
// closed by the watchdog helper. Everything read from the grabs goes to the
// callback and nowhere else.
class X11EventTap final : public QObject, public EventTap {
    Q_OBJECT

public:
    // What the pointer should look like while the grabs are held; kept by
    // the input control and handed on to every tap.
    struct PointerWishes {
        bool detached = false;
        bool cursorHidden = false;
    };

    // A tap with its connection, keymap and cursor ready but nothing grabbed,
    // so that a later start only has to take the grabs. While it waits it
    // keeps up with keymap changes; null when no display or no XKB.
    static std::unique_ptr<X11EventTap> createIdle(std::shared_ptr<X11WatchdogProcess> watchdog);
    // Takes the grabs of an idle tap; false when they could not be taken
    // within about a second or nothing could watch over them (nothing stays
    // grabbed then, and the tap is spent).
    bool activate(TapCallback callback, void *userInfo, PointerWishes wishes);
    // After a failed activate: the server kept refusing because another
    // client holds a grab (or froze the device), not for another reason.
    bool refusedAsHeld() const { return refusedAsHeld_; }
    // The connection still works (an idle tap outlives a server restart).
    bool isUsable() const;
    ~X11EventTap() override;

    // Enabling a tap whose connection was closed (by the watchdog, or with
    // the server's restart) connects it anew.
    void setEnabled(bool enabled);
    // Releases everything and drops the hook for good; the connection
    // closes with the object.
    void invalidate();

    // The hook into Qt's main loop: created once, then switched on and off.
    void createHook();
    void setHookActive(bool active);

    void setDetached(bool detached);
    void setCursorHidden(bool hidden);

private:
    X11EventTap() = default;

    bool connect();
    bool prepare();
    bool takeGrabs();
    void releaseGrabs();
    bool watchOverGrabs();
    std::optional<std::uint8_t> grabKeyboard();
    std::optional<std::uint8_t> grabPointer();
    void createConfineWindow();
    void destroyConfineWindow();
    xcb_cursor_t grabCursor() const;
    void applyCursor();

    void scheduleDrain();
    void drain();
    void drainIdle();
    void connectionLost();
    void handleEvent(const xcb_generic_event_t &event);
    void handleDeviceEvent(const xcb_generic_event_t &event);
    bool endsAGrab(const xcb_generic_event_t &event) const;
    void grabLost();
    void reconfine();
    void noteLockChange();
    void deliver(std::uint32_t type);
    void deliverKey(std::uint32_t type, xcb_keycode_t keycode, bool fromHeldDevice = false);

    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11KeyDecoder> decoder_;
    std::unique_ptr<X11DeviceGrabs> deviceGrabs_;
    std::shared_ptr<X11WatchdogProcess> watchdog_;
    X11LockStateGuard lockGuard_;
    TapCallback callback_ = nullptr;
    void *userInfo_ = nullptr;
    PointerWishes wishes_;

    bool valid_ = true;
    bool activated_ = false;
    bool enabled_ = false;
    bool hookCreated_ = false;
    bool hookActive_ = false;
    bool drainScheduled_ = false;
    bool reconfineScheduled_ = false;
    bool keyboardGrabbed_ = false;
    bool pointerGrabbed_ = false;
    bool refusedAsHeld_ = false;
    // The sequence number of the latest grab granted.
    unsigned int grabSequence_ = 0;
    xcb_window_t confineWindow_ = XCB_NONE;
    xcb_cursor_t blankCursor_ = XCB_NONE;
    bool haveXFixes_ = false;
    bool cursorHiddenOnServer_ = false;

    QSocketNotifier *notifier_ = nullptr;
    // Reads the keymap changes that reach an idle tap, so none pile up.
    QSocketNotifier *idleReader_ = nullptr;
};

} // namespace platform
