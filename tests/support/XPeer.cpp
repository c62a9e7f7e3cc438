/*
 * Implements a separate X client that inspects and changes the display's state through its own
 * connection. The constructor connects and announces the XKB and XFixes extensions, which the
 * later queries depend on; callers check isUsable() before using the rest. Queries wait for their
 * reply and fall back to a neutral value without one, while most changes end in sync(), so that
 * their effect is in place at the server when the method returns.
 */
#include "support/XPeer.h"

#include "support/Xcb.h"

#include <xcb/xfixes.h>
// The XKB header names a member "explicit", a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace xpeer {

namespace {

constexpr std::uint8_t lockMask = XCB_MOD_MASK_LOCK;

} // namespace

XPeer::XPeer()
{
    connection_ = connectToDisplay(&screen_);
    if (!screen_)
        return;
    // The server refuses other XKB requests from a client that has not sent this one, so it has to
    // come before any lock state call.
    Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    xkbReady_ = xkb && xkb->supported;
    // XFixes answers nothing else before a client has named its version.
    Reply<xcb_xfixes_query_version_reply_t> fixes(
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
}

XPeer::~XPeer()
{
    // xcb_connect never returns null; a failed connection still has to be freed.
    xcb_disconnect(connection_);
}

bool XPeer::isUsable() const
{
    return screen_ && !xcb_connection_has_error(connection_) && xkbReady_;
}

void XPeer::sync() const
{
    // The server handles one connection's requests in order, so the reply to this harmless query
    // proves that the earlier ones are done. The focus itself is not used, and the reply is the
    // caller's to free.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

GrabStatus XPeer::grab(Device device, bool keep)
{
    const bool keyboard = device == Device::Keyboard;
    GrabStatus status;
    if (keyboard) {
        Reply<xcb_grab_keyboard_reply_t> reply(
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        if (reply)
            status = reply->status;
    } else {
        Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        if (reply)
            status = reply->status;
    }
    // An empty status (no reply) and a refusal both skip this, as there is nothing to give back.
    if (status == grabGranted && !keep) {
        if (keyboard)
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        else
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        // Without the round trip the ungrab could still sit in the output buffer, and another
        // client's grab would be refused.
        sync();
    }
    return status;
}

bool XPeer::inputIsFree()
{
    // The pointer is not tried when the keyboard is refused. The server lets a client grab again
    // what it already holds, so calling this after holdKeyboard() or holdPointer() succeeds and
    // also ends that hold.
    return grabKeyboard() == grabGranted && grabPointer() == grabGranted;
}

void XPeer::ungrabAll()
{
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    sync();
}

bool XPeer::capsLockOn() const
{
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return state && (state->lockedMods & lockMask);
}

void XPeer::setCapsLock(bool on) const
{
    // The first mask names the modifiers to change and the second their new state, so Num Lock and
    // the other locks keep theirs. The zeros leave the group and the latches alone.
    xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, lockMask, on ? lockMask : 0, 0, 0, 0, 0,
                             0);
    sync();
}

LockState XPeer::lockState() const
{
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // Without a reply the result equals that of a keyboard with nothing locked.
    return state ? LockState{state->lockedMods, state->lockedGroup} : LockState{};
}

void XPeer::setLockState(LockState state) const
{
    // The mask 0xff covers all eight real modifiers, so those missing from state.modifiers are
    // unlocked; the 1 says that the group is to be set too.
    xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, 0xff, state.modifiers, 1, state.group, 0,
                             0, 0);
    sync();
}

std::uint8_t XPeer::numLockMask() const
{
    const auto numLock = keycodeOf(0xff7f); // XK_Num_Lock
    if (!numLock)
        return 0;
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The table has eight rows, one per modifier, of perModifier keycodes each. With 4 per row, a
    // match at index 17 is row 4 (4 * 4 + 1), which gives the mask 1 << 4 = 16.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i)
            if (codes[modifier * perModifier + i] == *numLock)
                return std::uint8_t(1u << modifier);
    }
    return 0;
}

QPoint XPeer::pointerPosition() const
{
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root()), nullptr));
    // The point (-1, -1) marks a missing reply.
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
}

bool XPeer::cursorIsBlank() const
{
    Reply<xcb_xfixes_get_cursor_image_reply_t> image(
        xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
    if (!image)
        return false;
    const std::uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    // Pixels are ARGB with alpha in the top byte, so one nonzero alpha makes the cursor visible.
    // An image without pixels counts as blank.
    for (int i = 0; i < count; ++i)
        if (pixels[i] >> 24)
            return false;
    return true;
}

bool XPeer::isViewable(xcb_window_t window) const
{
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped; a window fully covered by
    // others still counts.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t XPeer::inputFocus() const
{
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return focus ? focus->focus : xcb_window_t(XCB_NONE);
}

QList<xcb_window_t> XPeer::stackingOrder() const
{
    QList<xcb_window_t> order;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr));
    if (!tree)
        return order;
    // The array lies inside the reply, so it is copied out before tree frees it.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        order.append(children[i]);
    return order;
}

std::optional<std::uint8_t> XPeer::keycodeOf(std::uint32_t keysym) const
{
    // The qualifier picks the free function; the bare name would find this member.
    return xpeer::keycodeOf(connection_, keysym);
}

xcb_window_t XPeer::createWindow(const QRect &area, bool overrideRedirect, std::uint32_t eventMask)
{
    const xcb_window_t window = xcb_generate_id(connection_);
    // The values must stand in the order of their mask bits: back pixel, override-redirect, event
    // mask.
    const std::uint32_t values[] = {screen_->white_pixel, overrideRedirect ? 1u : 0u, eventMask};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), std::int16_t(area.x()),
                      std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // A window manager may intercept the mapping of a window that is not override-redirect, so
    // such a window need not be viewable yet on return.
    xcb_map_window(connection_, window);
    sync();
    return window;
}

void XPeer::raise(xcb_window_t window)
{
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

} // namespace xpeer
