#include "platform/linux/input/X11InputControl.h"

#include "platform/linux/input/X11TapSource.h"
#include "platform/linux/x11/X11Connection.h"

namespace platform {

X11InputControl::X11InputControl()
{
    prepareSpareSoon_.setSingleShot(true);
    prepareSpareSoon_.setInterval(0);
    connect(&prepareSpareSoon_, &QTimer::timeout, this, &X11InputControl::prepareSpareTap);
    prepareSpareSoon_.start();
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
    std::unique_ptr<X11EventTap> tap = std::move(spare_);
    if (!tap || !tap->isUsable())
        tap = createIdleTap();
    if (!tap)
        return nullptr;
    if (!tap->activate(callback, userInfo, wishes_)) {
        if (tap->refusedAsHeld())
            tapFailure_ = TapFailure::inputHeld;
        return nullptr;
    }
    taps_.append(tap.get());
    connect(tap.get(), &QObject::destroyed, this, [this] {
        updateCursor();
        // Ready for the next start, made while nothing is locked.
        prepareSpareSoon_.start();
    });
    updateCursor();
    return tap;
}

void X11InputControl::prepareSpareTap()
{
    // Without a display this simply finds nothing to prepare.
    if (!spare_ && liveTaps().isEmpty())
        spare_ = createIdleTap();
}

std::unique_ptr<X11EventTap> X11InputControl::createIdleTap()
{
    if (!watchdog_ && X11Connection().isUsable())
        watchdog_ = X11WatchdogProcess::start();
    return X11EventTap::createIdle(watchdog_);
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
    // The tap made ready while idle already proves the display reachable;
    // only without one is a connection opened to ask.
    if (spare_ && spare_->isUsable())
        return true;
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
