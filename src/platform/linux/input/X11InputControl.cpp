#include "platform/linux/input/X11InputControl.h"

#include "platform/linux/input/X11CapsLock.h"
#include "platform/linux/x11/X11Connection.h"

#include <QTimer>

namespace platform {

X11InputControl::X11InputControl()
{
    // The helper is started once the main loop runs, so that neither the
    // launch nor the first start of cleaning waits for it.
    QTimer::singleShot(0, this, &X11InputControl::ensureWatchdog);
}

X11InputControl::~X11InputControl()
{
    // Taps that outlive the control keep working; they just stop hearing
    // about the wishes.
    cursorHider_.setHidden(false);
}

std::unique_ptr<InputHold> X11InputControl::holdInput(InputHandler handler)
{
    holdFailure_ = HoldFailure::other;
    if (!handler)
        return nullptr;
    // Made here, at the start of cleaning: a tap kept ready while idle
    // (its connection, keymap and blank cursor) took about 1.5 ms off the
    // time to take input, nothing anyone notices.
    std::unique_ptr<X11EventTap> tap = X11EventTap::createIdle(ensureWatchdog());
    if (!tap)
        return nullptr;
    if (!tap->activate(std::move(handler), wishes_)) {
        if (tap->refusedAsHeld())
            holdFailure_ = HoldFailure::inputHeld;
        return nullptr;
    }
    taps_.append(tap.get());
    connect(tap.get(), &QObject::destroyed, this, &X11InputControl::updateCursor);
    updateCursor();
    return tap;
}

std::shared_ptr<WatchdogProcess> X11InputControl::ensureWatchdog()
{
    // Without a display there is no input to free, and no tap.
    if (!watchdog_ && X11Connection().isUsable())
        watchdog_ = WatchdogProcess::start();
    return watchdog_;
}

std::unique_ptr<CapsLock> X11InputControl::openCapsLock()
{
    return X11CapsLock::open();
}

bool X11InputControl::hasInputPermission()
{
    return X11Connection().isUsable();
}

void X11InputControl::keepPointerStill(bool still)
{
    wishes_.detached = still;
    for (X11EventTap *tap : liveTaps())
        tap->setDetached(still);
}

void X11InputControl::setCursorHidden(bool hidden)
{
    wishes_.cursorHidden = hidden;
    for (X11EventTap *tap : liveTaps())
        tap->setCursorHidden(hidden);
    updateCursor();
}

QList<X11EventTap *> X11InputControl::liveTaps()
{
    taps_.removeAll(nullptr);
    QList<X11EventTap *> taps;
    for (const QPointer<X11EventTap> &tap : taps_)
        taps.append(tap.data());
    return taps;
}

void X11InputControl::updateCursor()
{
    // A tap hides the cursor on its own connection, where its watchdog can
    // show it again; without one, the hider keeps the wish.
    cursorHider_.setHidden(wishes_.cursorHidden && liveTaps().isEmpty());
}

} // namespace platform
