#include "platform/linux/input/X11EventTap.h"

#include "platform/linux/input/X11DeviceGrabs.h"
#include "platform/linux/input/X11KeyDecoder.h"
#include "platform/linux/input/X11TapEvent.h"
#include "platform/linux/input/X11WatchdogProcess.h"
#include "platform/linux/x11/XcbReply.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

using namespace std::chrono_literals;

// How long a grab held by someone else (a menu closing, another program) is
// waited for, and how often it is asked for again meanwhile; X11 screen
// lockers wait the same way.
constexpr auto grabPatience = 1000ms;
constexpr auto grabRetryPause = 15ms;

constexpr std::uint32_t pointerEventMask =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;

// A grab refused now may be granted a moment later; anything else is final.
bool isHeldElsewhere(std::uint8_t status)
{
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}

bool isWorthRetrying(std::uint8_t status)
{
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN ||
           status == XCB_GRAB_STATUS_NOT_VIEWABLE;
}

// Qt may still hold requests that end its own grabs (a menu that just closed
// ungrabs on its connection); get them to the server before asking for ours.
void flushQtConnection()
{
    if (!qGuiApp)
        return;
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
}

std::uint32_t buttonPressType(std::uint8_t button)
{
    switch (button) {
    case 1:
        return LeftMouseDown;
    case 3:
        return RightMouseDown;
    case 4:
    case 5:
    case 6:
    case 7:
        return ScrollWheel;
    default:
        return OtherMouseDown;
    }
}

std::optional<std::uint32_t> buttonReleaseType(std::uint8_t button)
{
    switch (button) {
    case 1:
        return LeftMouseUp;
    case 3:
        return RightMouseUp;
    case 4:
    case 5:
    case 6:
    case 7:
        return std::nullopt; // a scroll step is one event, reported on press
    default:
        return OtherMouseUp;
    }
}

std::uint32_t motionType(std::uint16_t state)
{
    if (state & XCB_BUTTON_MASK_1)
        return LeftMouseDragged;
    if (state & XCB_BUTTON_MASK_3)
        return RightMouseDragged;
    if (state & XCB_BUTTON_MASK_2)
        return OtherMouseDragged;
    return MouseMoved;
}

} // namespace

std::unique_ptr<X11EventTap> X11EventTap::createIdle(std::shared_ptr<X11WatchdogProcess> watchdog)
{
    std::unique_ptr<X11EventTap> tap(new X11EventTap);
    tap->watchdog_ = std::move(watchdog);
    if (!tap->watchdog_ || !tap->connect())
        return nullptr;
    tap->idleReader_ = new QSocketNotifier(xcb_get_file_descriptor(tap->connection_->get()),
                                           QSocketNotifier::Read, tap.get());
    QObject::connect(tap->idleReader_, &QSocketNotifier::activated, tap.get(), &X11EventTap::drainIdle);
    return tap;
}

bool X11EventTap::isUsable() const
{
    return valid_ && connection_ && !xcb_connection_has_error(connection_->get());
}

bool X11EventTap::activate(TapCallback callback, void *userInfo, PointerWishes wishes)
{
    if (activated_ || !isUsable())
        return false;
    activated_ = true;
    delete idleReader_;
    idleReader_ = nullptr;
    drainIdle();
    callback_ = callback;
    userInfo_ = userInfo;
    wishes_ = wishes;
    if (!takeGrabs()) {
        valid_ = false;
        return false;
    }
    // The layout and the locks of this moment are the ones the unlock word
    // is typed in, whatever group keys the wiping brushes.
    if (lockGuard_.note(connection_->get()))
        decoder_->setGroupOverride(lockGuard_.noted()->group);
    // Input held with nobody to free it if this program stops is worse than
    // no lock at all.
    if (!watchOverGrabs()) {
        releaseGrabs();
        valid_ = false;
        return false;
    }
    enabled_ = true;
    applyCursor();
    return true;
}

bool X11EventTap::watchOverGrabs()
{
    // The blank cursor lives as long as the connection: killing its owner
    // closes the tap's connection.
    return watchdog_->arm(blankCursor_, lockGuard_.noted().value_or(X11LockState{}));
}

void X11EventTap::drainIdle()
{
    // Nothing is grabbed yet: all that can arrive is the keyboard's state and
    // keymap, which the decoder follows.
    xcb_connection_t *c = connection_->get();
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
        decoder_->handleEvent(*event);
    if (idleReader_ && xcb_connection_has_error(c))
        idleReader_->setEnabled(false);
}

bool X11EventTap::connect()
{
    // Whatever belonged to an earlier connection went with it. Its notifier
    // may be the one being served right now, so it goes once that is over.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    deviceGrabs_.reset();
    decoder_.reset();
    keyboardGrabbed_ = false;
    pointerGrabbed_ = false;
    confineWindow_ = XCB_NONE;
    blankCursor_ = XCB_NONE;
    cursorHiddenOnServer_ = false;
    connection_ = std::make_unique<X11Connection>();
    if (!prepare())
        return false;
    if (const auto &noted = lockGuard_.noted())
        decoder_->setGroupOverride(noted->group);
    if (hookCreated_) {
        hookCreated_ = false;
        createHook();
        notifier_->setEnabled(hookActive_);
    }
    return true;
}

bool X11EventTap::prepare()
{
    if (!connection_->isUsable())
        return false;
    xcb_connection_t *c = connection_->get();
    // Without XKB no key could be decoded, so the unlock word could never be
    // typed: better no lock at all than one nobody can open.
    decoder_ = std::make_unique<X11KeyDecoder>(c);
    if (!decoder_->isReady())
        return false;

    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    haveXFixes_ = version && version->major_version >= 4;

    // A 1×1 cursor whose mask is all clear: nothing is drawn.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, pixmap, connection_->root(), 1, 1);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t black = 0;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    blankCursor_ = xcb_generate_id(c);
    xcb_create_cursor(c, blankCursor_, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    // The keyboard grab's end shows as a focus change of the grab window
    // with mode Ungrab, whoever ended it.
    const std::uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &focusChanges);
    deviceGrabs_ = std::make_unique<X11DeviceGrabs>(c, connection_->root());
    return !xcb_connection_has_error(c);
}

X11EventTap::~X11EventTap()
{
    if (enabled_)
        watchdog_->disarm();
    delete notifier_;
    notifier_ = nullptr;
    // Closing the connection (a member) would drop the grabs too, but the
    // server learns of that only some time later.
    if (valid_ && enabled_ && isUsable())
        releaseGrabs();
    // The confinement window and the hidden cursor go with the connection.
}

std::optional<std::uint8_t> X11EventTap::grabKeyboard()
{
    xcb_connection_t *c = connection_->get();
    const xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(c, 0, connection_->root(), XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(c, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS)
        grabSequence_ = cookie.sequence;
    return reply->status;
}

std::optional<std::uint8_t> X11EventTap::grabPointer()
{
    xcb_connection_t *c = connection_->get();
    const xcb_grab_pointer_cookie_t cookie =
        xcb_grab_pointer(c, 0, connection_->root(), pointerEventMask, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, confineWindow_, grabCursor(), XCB_CURRENT_TIME);
    XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(c, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS)
        grabSequence_ = cookie.sequence;
    return reply->status;
}

xcb_cursor_t X11EventTap::grabCursor() const
{
    return wishes_.cursorHidden ? blankCursor_ : XCB_NONE;
}

bool X11EventTap::takeGrabs()
{
    if (wishes_.detached)
        createConfineWindow();
    const auto deadline = std::chrono::steady_clock::now() + grabPatience;
    bool failed = false;
    for (;;) {
        flushQtConnection();
        if (!keyboardGrabbed_) {
            const auto status = grabKeyboard();
            keyboardGrabbed_ = status == XCB_GRAB_STATUS_SUCCESS;
            failed = !status || (!keyboardGrabbed_ && !isWorthRetrying(*status));
            refusedAsHeld_ = status && isHeldElsewhere(*status);
        }
        if (keyboardGrabbed_ && !pointerGrabbed_ && !failed) {
            const auto status = grabPointer();
            pointerGrabbed_ = status == XCB_GRAB_STATUS_SUCCESS;
            failed = !status || (!pointerGrabbed_ && !isWorthRetrying(*status));
            refusedAsHeld_ = status && isHeldElsewhere(*status);
            // Someone took the confinement window off the screen: a new one.
            if (status == XCB_GRAB_STATUS_NOT_VIEWABLE && wishes_.detached)
                createConfineWindow();
        }
        if ((keyboardGrabbed_ && pointerGrabbed_) || failed || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(grabRetryPause);
    }
    // The devices come after the core grabs: whatever device cannot be
    // taken still reaches only us, through them.
    if (keyboardGrabbed_ && pointerGrabbed_) {
        decoder_->startHeldDeviceState();
        deviceGrabs_->grabAll(grabCursor(), wishes_.detached);
    }
    // Anything that queued while we waited for replies is read by a drain:
    // the socket notifier would not see it again.
    scheduleDrain();
    if (keyboardGrabbed_ && pointerGrabbed_)
        return true;
    releaseGrabs();
    return false;
}

void X11EventTap::releaseGrabs()
{
    xcb_connection_t *c = connection_->get();
    // The devices first: back with their masters, they take the locks the
    // guard puts back below.
    deviceGrabs_->releaseAll();
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    keyboardGrabbed_ = false;
    pointerGrabbed_ = false;
    destroyConfineWindow();
    lockGuard_.restore(c);
    // Wait until the server has let go: whoever runs next (the program
    // activating another window, another client grabbing) must find input free.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    scheduleDrain();
}

void X11EventTap::createConfineWindow()
{
    destroyConfineWindow();
    xcb_connection_t *c = connection_->get();
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
    scheduleDrain();
    if (!pointer)
        return;
    confineWindow_ = xcb_generate_id(c);
    // Its unmapping or destruction by another client ends the pointer grab;
    // the tap hears of either.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, confineWindow_, connection_->root(), pointer->root_x,
                      pointer->root_y, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, confineWindow_);
}

void X11EventTap::destroyConfineWindow()
{
    if (confineWindow_ == XCB_NONE)
        return;
    xcb_destroy_window(connection_->get(), confineWindow_);
    confineWindow_ = XCB_NONE;
}

void X11EventTap::applyCursor()
{
    xcb_connection_t *c = connection_->get();
    if (haveXFixes_) {
        if (wishes_.cursorHidden && valid_ && !cursorHiddenOnServer_) {
            cursorHiddenOnServer_ = true;
            xcb_xfixes_hide_cursor(c, connection_->root());
        } else if ((!wishes_.cursorHidden || !valid_) && cursorHiddenOnServer_) {
            cursorHiddenOnServer_ = false;
            xcb_xfixes_show_cursor(c, connection_->root());
        }
    }
    if (pointerGrabbed_)
        xcb_change_active_pointer_grab(c, grabCursor(), XCB_CURRENT_TIME, pointerEventMask);
    xcb_flush(c);
}

void X11EventTap::setEnabled(bool enabled)
{
    if (!valid_)
        return;
    if (enabled) {
        // A connection closed under the tap (its watchdog fired while this
        // program stood still, or the server restarted) is made anew.
        if (!isUsable() && !connect()) {
            enabled_ = false;
            return;
        }
        if (enabled_ && keyboardGrabbed_ && pointerGrabbed_)
            return;
        if (!takeGrabs()) {
            enabled_ = false;
            return;
        }
        if (!watchOverGrabs()) {
            releaseGrabs();
            enabled_ = false;
            return;
        }
        enabled_ = true;
        applyCursor();
        return;
    }
    watchdog_->disarm();
    enabled_ = false;
    if (isUsable())
        releaseGrabs();
}

void X11EventTap::invalidate()
{
    if (!valid_)
        return;
    setEnabled(false);
    valid_ = false;
    hookActive_ = false;
    if (notifier_)
        notifier_->setEnabled(false);
    applyCursor();
}

void X11EventTap::createHook()
{
    if (hookCreated_ || !valid_)
        return;
    hookCreated_ = true;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, &X11EventTap::drain);
}

void X11EventTap::setHookActive(bool active)
{
    if (!valid_ || !hookCreated_)
        return;
    hookActive_ = active;
    if (notifier_)
        notifier_->setEnabled(active);
    if (active)
        scheduleDrain();
}

void X11EventTap::setDetached(bool detached)
{
    wishes_.detached = detached;
    if (!valid_ || !isUsable())
        return;
    // The pointing devices are held while the pointer stays still, and
    // given back when it is to follow them again.
    if (detached && enabled_ && pointerGrabbed_)
        deviceGrabs_->grabAll(grabCursor(), true);
    else if (!detached)
        deviceGrabs_->releasePointers();
    if (detached) {
        if (!enabled_ || !pointerGrabbed_)
            return;
        createConfineWindow();
    } else {
        if (confineWindow_ == XCB_NONE) {
            xcb_flush(connection_->get());
            return;
        }
        destroyConfineWindow();
        if (!enabled_ || !pointerGrabbed_) {
            xcb_flush(connection_->get());
            return;
        }
    }
    // We hold the grab already, so asking again only changes its confinement.
    grabPointer();
    scheduleDrain();
}

void X11EventTap::setCursorHidden(bool hidden)
{
    wishes_.cursorHidden = hidden;
    if (valid_)
        applyCursor();
}

void X11EventTap::scheduleDrain()
{
    if (drainScheduled_)
        return;
    drainScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        drainScheduled_ = false;
        drain();
    });
}

void X11EventTap::drain()
{
    if (!valid_ || !isUsable())
        return;
    QPointer<X11EventTap> alive(this);
    // Until the hook is in the main loop, events wait on the connection, in
    // order, just as they wait at a tap that no run loop serves.
    // One read of the socket, then what it brought: a second read would only
    // find the socket empty, and the notifier wakes us again for more.
    bool readSocket = true;
    while (alive && hookActive_) {
        XcbReply<xcb_generic_event_t> event(readSocket ? xcb_poll_for_event(connection_->get())
                                                       : xcb_poll_for_queued_event(connection_->get()));
        readSocket = false;
        if (!event)
            break;
        handleEvent(*event);
    }
    if (alive && valid_ && hookActive_ && connection_ && xcb_connection_has_error(connection_->get()))
        connectionLost();
}

void X11EventTap::connectionLost()
{
    // The connection is gone, and with it every grab: stop listening to a
    // descriptor that would report end-of-file for ever.
    if (notifier_)
        notifier_->setEnabled(false);
    if (!enabled_)
        return;
    // Input is free now, as after a time-out; the callback (or anyone) takes
    // it again by enabling the tap.
    enabled_ = false;
    watchdog_->disarm();
    deliver(TapDisabledByTimeout);
}

void X11EventTap::handleEvent(const xcb_generic_event_t &event)
{
    switch (decoder_->handleEvent(event)) {
    case X11KeyDecoder::Kind::notXkb:
        break;
    case X11KeyDecoder::Kind::lockChanged:
        if (enabled_ && hookActive_)
            noteLockChange();
        return;
    case X11KeyDecoder::Kind::xkb:
        return;
    }
    // Sent events are not input; only what the grabs deliver counts.
    if (event.response_type & 0x80)
        return;
    if (!enabled_ || !hookActive_)
        return;
    if (endsAGrab(event)) {
        grabLost();
        return;
    }
    if (event.response_type == XCB_GE_GENERIC) {
        handleDeviceEvent(event);
        return;
    }
    switch (event.response_type) {
    case XCB_KEY_PRESS: {
        const auto &key = reinterpret_cast<const xcb_key_press_event_t &>(event);
        deliverKey(decoder_->isModifierKey(key.detail) ? FlagsChanged : KeyDown, key.detail);
        break;
    }
    case XCB_KEY_RELEASE: {
        const auto &key = reinterpret_cast<const xcb_key_release_event_t &>(event);
        deliverKey(KeyUp, key.detail);
        break;
    }
    case XCB_BUTTON_PRESS:
        deliver(buttonPressType(reinterpret_cast<const xcb_button_press_event_t &>(event).detail));
        break;
    case XCB_BUTTON_RELEASE:
        if (const auto type =
                buttonReleaseType(reinterpret_cast<const xcb_button_release_event_t &>(event).detail))
            deliver(*type);
        break;
    case XCB_MOTION_NOTIFY:
        // Held still, the pointer cannot move; that it did means the server
        // let go of the confinement, which it does for any client that asks
        // for the pointer grab, even when refused. Asked again, the server
        // confines it anew and puts it back in the window.
        if (confineWindow_ != XCB_NONE && !reconfineScheduled_) {
            reconfineScheduled_ = true;
            QTimer::singleShot(0, this, &X11EventTap::reconfine);
        }
        deliver(motionType(reinterpret_cast<const xcb_motion_notify_event_t &>(event).state));
        break;
    default:
        break;
    }
}

void X11EventTap::handleDeviceEvent(const xcb_generic_event_t &event)
{
    const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
    if (generic.extension != deviceGrabs_->opcode())
        return;
    // Key, button and motion events of the devices the tap holds: the same
    // events the core grabs report, read from the device itself.
    const auto &device = reinterpret_cast<const xcb_input_key_press_event_t &>(event);
    switch (generic.event_type) {
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_KEY_RELEASE: {
        const auto keycode = static_cast<xcb_keycode_t>(device.detail);
        const bool down = generic.event_type == XCB_INPUT_KEY_PRESS;
        // The callback may end the tap (the unlock word).
        const QPointer<X11EventTap> alive(this);
        // Read in the state before the key, as the server reads its keys.
        if (!down)
            deliverKey(KeyUp, keycode, true);
        else
            deliverKey(decoder_->isModifierKey(keycode) ? FlagsChanged : KeyDown, keycode, true);
        if (alive)
            decoder_->noteHeldDeviceKey(keycode, down);
        break;
    }
    case XCB_INPUT_BUTTON_PRESS:
        deliver(buttonPressType(static_cast<std::uint8_t>(device.detail)));
        break;
    case XCB_INPUT_BUTTON_RELEASE:
        if (const auto type = buttonReleaseType(static_cast<std::uint8_t>(device.detail)))
            deliver(*type);
        break;
    case XCB_INPUT_MOTION: {
        const auto &motion = reinterpret_cast<const xcb_input_motion_event_t &>(event);
        const std::uint32_t *buttons = xcb_input_button_press_button_mask(&motion);
        const std::uint32_t pressed = xcb_input_button_press_button_mask_length(&motion) > 0 ? buttons[0] : 0;
        // Bit n stands for button n, as the core state's Button1Mask… do.
        std::uint16_t state = 0;
        if (pressed & (1u << 1))
            state |= XCB_BUTTON_MASK_1;
        if (pressed & (1u << 2))
            state |= XCB_BUTTON_MASK_2;
        if (pressed & (1u << 3))
            state |= XCB_BUTTON_MASK_3;
        deliver(motionType(state));
        break;
    }
    case XCB_INPUT_HIERARCHY:
        // A device plugged in (or enabled) while input is held is taken too.
        deviceGrabs_->grabAll(grabCursor(), wishes_.detached);
        break;
    default:
        break;
    }
}

void X11EventTap::reconfine()
{
    reconfineScheduled_ = false;
    if (valid_ && enabled_ && pointerGrabbed_ && confineWindow_ != XCB_NONE && isUsable()) {
        grabPointer();
        scheduleDrain();
    }
}

bool X11EventTap::endsAGrab(const xcb_generic_event_t &event) const
{
    // What our own releases and re-grabs caused comes before the latest grab.
    if (event.full_sequence < grabSequence_)
        return false;
    switch (event.response_type) {
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        const auto &focus = reinterpret_cast<const xcb_focus_in_event_t &>(event);
        return focus.event == connection_->root() && focus.mode == XCB_NOTIFY_MODE_UNGRAB;
    }
    case XCB_UNMAP_NOTIFY:
        return confineWindow_ != XCB_NONE &&
               reinterpret_cast<const xcb_unmap_notify_event_t &>(event).window == confineWindow_;
    case XCB_DESTROY_NOTIFY:
        return confineWindow_ != XCB_NONE &&
               reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window == confineWindow_;
    default:
        return false;
    }
}

void X11EventTap::grabLost()
{
    // The server ended a grab (another client unmapped the confinement
    // window, a key combination that ends grabs): what is left goes too, so
    // that the tap is plainly off, and the callback hears of it as of a
    // time-out and takes everything again.
    enabled_ = false;
    watchdog_->disarm();
    releaseGrabs();
    deliver(TapDisabledByTimeout);
}

void X11EventTap::noteLockChange()
{
    lockGuard_.enforce(connection_->get(), {decoder_->lockedModifiers(), decoder_->lockedGroup()});
    // The server changes a lock on a key's release too (Caps Lock held down
    // and let go), and other programs may change one at any time: whoever
    // keeps a lock as it was hears of every change, as of a modifier key.
    // A modifier key's press is reported as such already.
    const std::optional<xcb_keycode_t> press = decoder_->lastLockChangePress();
    if (decoder_->lastLockedModifiersChanged() && !(press && decoder_->isModifierKey(*press)))
        deliver(FlagsChanged);
}

void X11EventTap::deliver(std::uint32_t type)
{
    X11TapEvent event(type);
    callback_(nullptr, type, &event, userInfo_);
}

void X11EventTap::deliverKey(std::uint32_t type, xcb_keycode_t keycode, bool fromHeldDevice)
{
    X11TapEvent event(type, *decoder_, keycode, fromHeldDevice);
    // What the callback returns cannot be passed on: a grabbed event has no
    // way back into the stream, so it is deleted either way.
    callback_(nullptr, type, &event, userInfo_);
}

} // namespace platform
