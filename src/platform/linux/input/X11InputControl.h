#pragma once

// The path of one cleaning. AppDelegate::start (main/shell/AppDelegateCleaning.cpp) calls tapCreate
// here, which makes an X11EventTap and activates it: its X11InputHold takes the core grabs and
// every device (X11DeviceGrabs), confines the pointer, notes the locks (X11LockStateGuard) and arms the
// watchdog (X11WatchdogProcess, whose helper is X11WatchdogHelper). Once the tap's X11TapSource is in
// the main loop, X11EventTap::drain reads the connection; X11GrabEvent gives each event its type number
// and X11TapEvent a key's characters (X11KeyDecoder). The callback, swallowInput, hands key downs to
// unlockStep (main/lock/UnlockMatcher) and Caps Lock changes to X11CapsLock. The shades
// (main/lock/ShadeView) show the letters typed, kept above every window by X11ShieldingWindows. When the
// word is typed, AppDelegate::stop disables the tap (the hold lets go and puts the locks back) and
// invalidates it.

#include "platform/input.h"
#include "platform/linux/input/X11CapsLock.h"
#include "platform/linux/input/X11CursorHider.h"
#include "platform/linux/input/X11EventTap.h"
#include "platform/linux/input/X11ShieldingWindows.h"
#include "platform/linux/input/X11WatchdogProcess.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace platform {

// Input control on an X11 session. The pointer and cursor wishes are kept
// here, because the program may state them with or without a tap; every tap
// that exists is told, and a new tap starts with them.
class X11InputControl final : public QObject, public InputControl {
    Q_OBJECT

public:
    X11InputControl();
    ~X11InputControl() override;

    std::unique_ptr<EventTap> tapCreate(TapCallback callback, void *userInfo) override;
    TapFailure tapFailure() const override { return tapFailure_; }
    void tapEnable(EventTap &tap, bool enable) override;
    std::unique_ptr<TapSource> createRunLoopSource(EventTap &tap) override;
    void addToMainRunLoop(TapSource &source) override;
    void removeFromMainRunLoop(TapSource &source) override;
    void invalidate(EventTap &tap) override;
    bool tapWasFreed(EventTap &tap) const override;

    std::uint32_t openHIDSystem() override;
    void getCapsLockState(std::uint32_t connection, bool *on) override;
    void setCapsLockState(std::uint32_t connection, bool on) override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;

    void associateMouseAndCursorPosition(bool associated) override;
    void hideCursor() override;
    void unhideCursor() override;

    void setShieldingLevel(QWidget &window) override;
    bool isShielding(const QWidget &window) override { return X11ShieldingWindows::isUp(window); }

private:
    QList<X11EventTap *> liveTaps();
    void updateCursor();
    // The helper, started when first asked for; null without a display or
    // when it cannot be started.
    std::shared_ptr<X11WatchdogProcess> ensureWatchdog();

    // The helper that frees input when this program stops serving it;
    // started with the first tap, shared by every tap, ends with the last.
    std::shared_ptr<X11WatchdogProcess> watchdog_;
    X11EventTap::PointerWishes wishes_;
    QList<QPointer<X11EventTap>> taps_;
    X11CursorHider cursorHider_;
    X11CapsLock capsLock_;
    X11ShieldingWindows shielding_;
    TapFailure tapFailure_ = TapFailure::other;
};

} // namespace platform
