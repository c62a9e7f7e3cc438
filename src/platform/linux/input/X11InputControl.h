#pragma once

// The path of one cleaning. The cleaning (main/lock/CleaningSession) calls holdInput here, which makes
// an X11InputHold and activates it: its X11Grabs takes the core grabs and every device, confines the
// pointer, notes the locks and arms the watchdog (WatchdogProcess, whose helper is quellpad-watchdog).
// X11InputHold::drain reads the connection; X11EventDecoder gives each event its type number and a
// key its characters. The handler, swallowInput, hands key downs to unlockStep (main/lock/UnlockMatcher)
// and Caps Lock changes to the Caps Lock guard. When the word is typed, the cleaning destroys the hold,
// which lets go and puts the locks back.

#include "platform/input.h"
#include "platform/linux/input/X11CursorHider.h"
#include "platform/linux/input/X11InputHold.h"
#include "platform/linux/watchdog/WatchdogProcess.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace platform {

// Input control on an X11 session. The pointer and cursor wishes are kept
// here, because the program may state them with or without a hold; every
// hold that exists is told, and a new hold starts with them.
class X11InputControl final : public QObject, public InputControl {
    Q_OBJECT

public:
    X11InputControl();
    ~X11InputControl() override;

    std::unique_ptr<InputHold> holdInput(InputHandler handler) override;
    HoldFailure holdFailure() const override { return holdFailure_; }

    std::unique_ptr<CapsLock> openCapsLock() override;

    // True when a display is reachable: X11 asks nobody for permission to
    // grab, so there is no prompt either.
    bool hasInputPermission() override;
    void promptForInputPermission() override {}

    // Only a grab can hold the pointer, so it stays still while input is
    // held.
    void keepPointerStill(bool still) override;
    void setCursorHidden(bool hidden) override;

private:
    QList<X11InputHold *> liveHolds();
    void updateCursor();
    // The helper, started when first asked for; null without a display or
    // when it cannot be started.
    std::shared_ptr<WatchdogProcess> ensureWatchdog();

    // The helper that frees input when this program stops serving it;
    // started with the first hold, shared by every hold, ends with the last.
    std::shared_ptr<WatchdogProcess> watchdog_;
    X11InputHold::PointerWishes wishes_;
    QList<QPointer<X11InputHold>> holds_;
    X11CursorHider cursorHider_;
    HoldFailure holdFailure_ = HoldFailure::other;
};

} // namespace platform
