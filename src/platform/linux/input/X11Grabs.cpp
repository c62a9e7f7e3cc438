#include "platform/linux/input/X11Grabs.h"

#include "platform/linux/watchdog/WatchdogProcess.h"
#include "platform/linux/x11/ToolkitConnection.h"
#include "platform/linux/x11/XcbReply.h"
#include "platform/linux/x11/XcbXkb.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

namespace {

using namespace std::chrono_literals;

// How long a grab held by someone else (a menu closing, another program) is
// waited for, and how often it is asked for again meanwhile; X11 screen
// lockers wait the same way.
constexpr auto grabPatience = 1000ms;
constexpr auto grabRetryPause = 15ms;

// The wiping may brush a layout toggle or Num Lock; Caps Lock has a guard
// of its own in the program.
constexpr std::uint8_t allButCapsLock = std::uint8_t(0xff & ~XCB_MOD_MASK_LOCK);

constexpr std::uint32_t deviceEventMask =
    XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
    XCB_INPUT_XI_EVENT_MASK_MOTION;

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
    if (xcb_connection_t *connection = toolkitConnection())
        xcb_flush(connection);
}

} // namespace

X11Grabs::X11Grabs(std::shared_ptr<WatchdogProcess> watchdog) : watchdog_(std::move(watchdog))
{
}

X11Grabs::~X11Grabs() = default;

bool X11Grabs::connect()
{
    prepared_ = false;
    deviceOpcode_ = 0;
    heldDevices_.clear();
    askedDevices_.reset();
    keyboardGrabbed_ = false;
    pointerGrabbed_ = false;
    confineWindow_ = XCB_NONE;
    blankCursor_ = XCB_NONE;
    cursorHiddenOnServer_ = false;
    connection_ = std::make_unique<X11Connection>();
    return connection_->isUsable();
}

bool X11Grabs::prepare()
{
    xcb_connection_t *c = connection_->get();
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
    prepareDevices();
    prepared_ = true;
    return !xcb_connection_has_error(c);
}

bool X11Grabs::isUsable() const
{
    return connection_ && prepared_ && !xcb_connection_has_error(connection_->get());
}

std::optional<std::uint8_t> X11Grabs::grabKeyboard()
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

std::optional<std::uint8_t> X11Grabs::grabPointer()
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

xcb_cursor_t X11Grabs::grabCursor() const
{
    return wishes_.cursorHidden ? blankCursor_ : XCB_NONE;
}

bool X11Grabs::take()
{
    if (wishes_.detached)
        createConfineWindow();
    const auto deadline = std::chrono::steady_clock::now() + grabPatience;
    bool failed = false;
    // The devices' list is on its way while the core grabs are answered.
    askForDevices();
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
        if (isHeld() || failed || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(grabRetryPause);
    }
    if (!isHeld()) {
        release();
        return false;
    }
    // The devices come after the core grabs: whatever device cannot be
    // taken still reaches only us, through them.
    grabDevices(wishes_.detached);
    return true;
}

void X11Grabs::release()
{
    xcb_connection_t *c = connection_->get();
    // The devices first: back with their masters, they take the locks put
    // back below.
    releaseDevices();
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    keyboardGrabbed_ = false;
    pointerGrabbed_ = false;
    destroyConfineWindow();
    if (notedLocks_)
        applyLockState(c, allButCapsLock, *notedLocks_);
    // Wait until the server has let go: whoever runs next (the program
    // activating another window, another client grabbing) must find input free.
    const XcbReply<xcb_get_input_focus_reply_t> settled(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool X11Grabs::watch()
{
    // The blank cursor lives as long as the connection: killing its owner
    // closes the hold's connection.
    const X11LockState locks = notedLocks_.value_or(X11LockState{});
    return watchdog_->armX11(blankCursor_, locks.modifiers, locks.group, toolkitWindowsResource());
}

void X11Grabs::unwatch()
{
    watchdog_->disarm();
}

bool X11Grabs::noteLocks()
{
    xcb_connection_t *c = connection_->get();
    const XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state)
        return false;
    notedLocks_ = X11LockState{state->lockedMods, state->lockedGroup};
    return true;
}

void X11Grabs::keepLocks(X11LockState now) const
{
    if (!notedLocks_)
        return;
    if (now.group == notedLocks_->group && ((now.modifiers ^ notedLocks_->modifiers) & allButCapsLock) == 0)
        return;
    applyLockState(connection_->get(), allButCapsLock, *notedLocks_);
}

void X11Grabs::createConfineWindow()
{
    destroyConfineWindow();
    xcb_connection_t *c = connection_->get();
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
    if (!pointer)
        return;
    confineWindow_ = xcb_generate_id(c);
    // Its unmapping or destruction by another client ends the pointer grab;
    // the hold hears of either.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, confineWindow_, connection_->root(), pointer->root_x,
                      pointer->root_y, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, confineWindow_);
}

void X11Grabs::destroyConfineWindow()
{
    if (confineWindow_ == XCB_NONE)
        return;
    xcb_destroy_window(connection_->get(), confineWindow_);
    confineWindow_ = XCB_NONE;
}

void X11Grabs::applyCursor()
{
    xcb_connection_t *c = connection_->get();
    if (haveXFixes_) {
        if (wishes_.cursorHidden && !cursorHiddenOnServer_) {
            cursorHiddenOnServer_ = true;
            xcb_xfixes_hide_cursor(c, connection_->root());
        } else if (!wishes_.cursorHidden && cursorHiddenOnServer_) {
            cursorHiddenOnServer_ = false;
            xcb_xfixes_show_cursor(c, connection_->root());
        }
    }
    if (pointerGrabbed_)
        xcb_change_active_pointer_grab(c, grabCursor(), XCB_CURRENT_TIME, pointerEventMask);
    xcb_flush(c);
}

void X11Grabs::setCursorHidden(bool hidden)
{
    wishes_.cursorHidden = hidden;
    applyCursor();
}

void X11Grabs::setDetached(bool detached)
{
    wishes_.detached = detached;
    if (!isUsable())
        return;
    // The pointing devices are held while the pointer stays still, and
    // given back when it is to follow them again.
    if (detached && pointerGrabbed_)
        grabDevices(true);
    else if (!detached)
        releasePointerDevices();
    if (detached) {
        if (!pointerGrabbed_)
            return;
        createConfineWindow();
    } else {
        if (confineWindow_ == XCB_NONE) {
            xcb_flush(connection_->get());
            return;
        }
        destroyConfineWindow();
        if (!pointerGrabbed_) {
            xcb_flush(connection_->get());
            return;
        }
    }
    // We hold the grab already, so asking again only changes its confinement.
    grabPointer();
}

bool X11Grabs::isConfining() const
{
    return confineWindow_ != XCB_NONE;
}

bool X11Grabs::reconfine()
{
    if (!pointerGrabbed_ || confineWindow_ == XCB_NONE)
        return false;
    grabPointer();
    return true;
}

void X11Grabs::takeNewDevices()
{
    grabDevices(wishes_.detached);
}

bool X11Grabs::endsAGrab(const xcb_generic_event_t &event) const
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

void X11Grabs::prepareDevices()
{
    xcb_connection_t *c = connection_->get();
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;
    deviceOpcode_ = xinput->major_opcode;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } hierarchy{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(c, connection_->root(), 1, &hierarchy.head);
}

void X11Grabs::askForDevices()
{
    if (deviceOpcode_ && !askedDevices_)
        askedDevices_ = xcb_input_xi_query_device(connection_->get(), XCB_INPUT_DEVICE_ALL);
}

void X11Grabs::grabDevices(bool pointers)
{
    if (!deviceOpcode_)
        return;
    xcb_connection_t *c = connection_->get();
    const xcb_cursor_t cursor = grabCursor();
    askForDevices();
    const xcb_input_xi_query_device_cookie_t listCookie = *askedDevices_;
    askedDevices_.reset();
    XcbReply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(c, listCookie, nullptr));
    if (!devices)
        return;
    // Every grab is asked for before any answer is read: one wait on the
    // server for all devices, not one each.
    struct Asked {
        xcb_input_device_id_t id;
        bool pointer;
        xcb_input_xi_grab_device_cookie_t cookie;
    };
    std::vector<Asked> asked;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const xcb_input_xi_device_info_t &device = *it.data;
        // A device floating already moves no pointer: it is held in any case.
        const bool pointer = device.type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER;
        const bool wanted = device.type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD ||
                            device.type == XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE || (pointer && pointers);
        if (!wanted || !device.enabled ||
            std::any_of(heldDevices_.begin(), heldDevices_.end(),
                        [&](const HeldDevice &held) { return held.id == device.deviceid; }))
            continue;
        std::uint32_t mask = deviceEventMask;
        asked.push_back(
            {device.deviceid, pointer,
             xcb_input_xi_grab_device(c, connection_->root(), XCB_CURRENT_TIME, cursor, device.deviceid,
                                      XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                      XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &mask)});
    }
    for (const Asked &grab : asked) {
        XcbReply<xcb_input_xi_grab_device_reply_t> reply(
            xcb_input_xi_grab_device_reply(c, grab.cookie, nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            heldDevices_.push_back({grab.id, grab.pointer});
    }
}

void X11Grabs::releaseDevices()
{
    xcb_connection_t *c = connection_->get();
    if (askedDevices_) {
        xcb_discard_reply(c, askedDevices_->sequence);
        askedDevices_.reset();
    }
    for (const HeldDevice &held : heldDevices_)
        xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, held.id);
    heldDevices_.clear();
}

void X11Grabs::releasePointerDevices()
{
    std::erase_if(
        heldDevices_,
        [this](const HeldDevice &held) {
            if (held.pointer)
                xcb_input_xi_ungrab_device(connection_->get(), XCB_CURRENT_TIME, held.id);
            return held.pointer;
        });
}

} // namespace platform
