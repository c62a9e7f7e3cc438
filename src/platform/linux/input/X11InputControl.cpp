#include "platform/linux/input/X11InputControl.h"

#include "platform/linux/input/X11TapSource.h"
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

std::unique_ptr<EventTap> X11InputControl::tapCreate(TapCallback callback, void *userInfo)
{
    tapFailure_ = TapFailure::other;
    if (!callback)
        return nullptr;
    // Made here, at the start of cleaning: a tap kept ready while idle
    // (its connection, keymap and blank cursor) took about 1.5 ms off the
    // time to take input, nothing anyone notices.
    std::unique_ptr<X11EventTap> tap = X11EventTap::createIdle(ensureWatchdog());
    if (!tap)
        return nullptr;
    if (!tap->activate(callback, userInfo, wishes_)) {
        if (tap->refusedAsHeld())
            tapFailure_ = TapFailure::inputHeld;
        return nullptr;
    }
    taps_.append(tap.get());
    connect(tap.get(), &QObject::destroyed, this, &X11InputControl::updateCursor);
    updateCursor();
    return tap;
}

std::shared_ptr<X11WatchdogProcess> X11InputControl::ensureWatchdog()
{
    // Without a display there is no input to free, and no tap.
    if (!watchdog_ && X11Connection().isUsable())
        watchdog_ = X11WatchdogProcess::start();
    return watchdog_;
}

bool X11InputControl::tapWasFreed(EventTap &tap) const
{
    const auto *x11 = dynamic_cast<const X11EventTap *>(&tap);
    return x11 && x11->wasFreed();
}

void X11InputControl::tapEnable(EventTap &tap, bool enable)
{
    if (auto *x11 = dynamic_cast<X11EventTap *>(&tap))
        x11->setEnabled(enable);
}

std::unique_ptr<TapSource> X11InputControl::createRunLoopSource(EventTap &tap)
{
    auto *x11 = dynamic_cast<X11EventTap *>(&tap);
    if (!x11)
        return nullptr;
    return std::make_unique<X11TapSource>(*x11);
}

void X11InputControl::addToMainRunLoop(TapSource &source)
{
    if (auto *x11 = dynamic_cast<X11TapSource *>(&source))
        x11->setActive(true);
}

void X11InputControl::removeFromMainRunLoop(TapSource &source)
{
    if (auto *x11 = dynamic_cast<X11TapSource *>(&source))
        x11->setActive(false);
}

void X11InputControl::invalidate(EventTap &tap)
{
    auto *x11 = dynamic_cast<X11EventTap *>(&tap);
    if (!x11)
        return;
    x11->invalidate();
    taps_.removeAll(x11);
    updateCursor();
}

std::uint32_t X11InputControl::openHIDSystem()
{
    return capsLock_.open();
}

void X11InputControl::getCapsLockState(std::uint32_t connection, bool *on)
{
    capsLock_.get(connection, on);
}

void X11InputControl::setCapsLockState(std::uint32_t connection, bool on)
{
    capsLock_.set(connection, on);
}

bool X11InputControl::isProcessTrusted()
{
    return X11Connection().isUsable();
}

bool X11InputControl::isProcessTrustedWithPrompt()
{
    // X11 asks nobody for permission to grab.
    return isProcessTrusted();
}

void X11InputControl::associateMouseAndCursorPosition(bool associated)
{
    wishes_.detached = !associated;
    for (X11EventTap *tap : liveTaps())
        tap->setDetached(wishes_.detached);
}

void X11InputControl::hideCursor()
{
    wishes_.cursorHidden = true;
    for (X11EventTap *tap : liveTaps())
        tap->setCursorHidden(true);
    updateCursor();
}

void X11InputControl::unhideCursor()
{
    wishes_.cursorHidden = false;
    for (X11EventTap *tap : liveTaps())
        tap->setCursorHidden(false);
    updateCursor();
}

void X11InputControl::setShieldingLevel(QWidget &window)
{
    shielding_.add(window);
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
