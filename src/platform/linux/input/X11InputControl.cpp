#include "platform/linux/input/X11InputControl.h"

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

#include <QTimer>

namespace platform {

namespace {

// Caps Lock through XKB, on a connection of its own.
class X11CapsLock final : public CapsLock {
public:
    // Null without a display or without XKB.
    static std::unique_ptr<X11CapsLock> open();

    bool isOn() override;
    void set(bool on) override;

private:
    X11CapsLock() = default;

    X11Connection connection_;
};

std::unique_ptr<X11CapsLock> X11CapsLock::open()
{
    std::unique_ptr<X11CapsLock> capsLock(new X11CapsLock);
    if (!capsLock->connection_.isUsable())
        return nullptr;
    xcb_connection_t *c = capsLock->connection_.get();
    const XcbReply<xcb_xkb_use_extension_reply_t> reply(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    if (!reply || !reply->supported)
        return nullptr;
    return capsLock;
}

bool X11CapsLock::isOn()
{
    if (!connection_.isUsable())
        return false;
    xcb_connection_t *c = connection_.get();
    const XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return state && (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
}

void X11CapsLock::set(bool on)
{
    if (!connection_.isUsable())
        return;
    xcb_connection_t *c = connection_.get();
    // Checked, so that a refusal is collected here instead of piling up
    // unread on a connection that reads no events.
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
        c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
    const XcbReply<xcb_generic_error_t> refusal(xcb_request_check(c, cookie));
}

} // namespace

X11InputControl::X11InputControl()
{
    // The helper is started once the main loop runs, so that neither the
    // launch nor the first start of cleaning waits for it.
    QTimer::singleShot(0, this, &X11InputControl::ensureWatchdog);
}

X11InputControl::~X11InputControl()
{
    // Holds that outlive the control keep working; they just stop hearing
    // about the wishes.
    cursorHider_.setHidden(false);
}

std::unique_ptr<InputHold> X11InputControl::holdInput(InputHandler handler)
{
    holdFailure_ = HoldFailure::other;
    if (!handler)
        return nullptr;
    // Made here, at the start of cleaning: a hold kept ready while idle
    // (its connection, keymap and blank cursor) took about 1.5 ms off the
    // time to take input, nothing anyone notices.
    std::unique_ptr<X11InputHold> hold =
        X11InputHold::take(ensureWatchdog(), std::move(handler), wishes_, &holdFailure_);
    if (!hold)
        return nullptr;
    holds_.append(hold.get());
    connect(hold.get(), &QObject::destroyed, this, &X11InputControl::updateCursor);
    updateCursor();
    return hold;
}

std::shared_ptr<WatchdogProcess> X11InputControl::ensureWatchdog()
{
    // Without a display there is no input to free, and no hold.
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
    for (X11InputHold *hold : liveHolds())
        hold->setDetached(still);
}

void X11InputControl::setCursorHidden(bool hidden)
{
    wishes_.cursorHidden = hidden;
    for (X11InputHold *hold : liveHolds())
        hold->setCursorHidden(hidden);
    updateCursor();
}

QList<X11InputHold *> X11InputControl::liveHolds()
{
    holds_.removeAll(nullptr);
    QList<X11InputHold *> holds;
    for (const QPointer<X11InputHold> &hold : holds_)
        holds.append(hold.data());
    return holds;
}

void X11InputControl::updateCursor()
{
    // A hold hides the cursor on its own connection, where its watchdog can
    // show it again; without one, the hider keeps the wish.
    cursorHider_.setHidden(wishes_.cursorHidden && liveHolds().isEmpty());
}

} // namespace platform
