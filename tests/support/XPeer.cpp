#include "support/XPeer.h"

// The XKB header names a member "explicit", a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace e2e {

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr std::uint8_t lockMask = XCB_MOD_MASK_LOCK;

} // namespace

std::uint32_t keysymOf(QChar c)
{
    // Latin-1 keysyms are the characters themselves; letters are named by
    // their lower-case keysym on every layout's first level.
    return c.toLower().unicode();
}

XPeer::XPeer()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    xkbReady_ = xkb && xkb->supported;
}

XPeer::~XPeer()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool XPeer::isUsable() const
{
    return connection_ && !xcb_connection_has_error(connection_) && xkbReady_;
}

void XPeer::sync() const
{
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<std::uint8_t> XPeer::grabKeyboard(bool keep)
{
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return std::nullopt;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS && !keep) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        sync();
    }
    return reply->status;
}

std::optional<std::uint8_t> XPeer::grabPointer(bool keep)
{
    Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (!reply)
        return std::nullopt;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS && !keep) {
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        sync();
    }
    return reply->status;
}

bool XPeer::inputIsFree()
{
    return grabKeyboard() == XCB_GRAB_STATUS_SUCCESS && grabPointer() == XCB_GRAB_STATUS_SUCCESS;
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
    xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, lockMask, on ? lockMask : 0, 0, 0, 0, 0,
                             0);
    sync();
}

bool XPeer::isViewable(xcb_window_t window) const
{
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t XPeer::inputFocus() const
{
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return focus ? focus->focus : xcb_window_t(XCB_NONE);
}

std::optional<std::uint32_t> XPeer::keycodeOf(std::uint32_t keysym) const
{
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr));
    if (!mapping)
        return std::nullopt;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    for (int column = 0; column < perKey; ++column) {
        for (int key = 0; key < count; ++key) {
            if (syms[key * perKey + column] == keysym)
                return setup->min_keycode + key;
        }
    }
    return std::nullopt;
}

void XTypist::fake(std::uint8_t type, std::uint8_t detail, int x, int y)
{
    xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root() : xcb_window_t(XCB_NONE), std::int16_t(x),
                        std::int16_t(y), 0);
}

void XTypist::press(std::uint32_t sym)
{
    if (const auto code = keycodeOf(sym))
        fake(XCB_KEY_PRESS, std::uint8_t(*code));
}

void XTypist::release(std::uint32_t sym)
{
    if (const auto code = keycodeOf(sym))
        fake(XCB_KEY_RELEASE, std::uint8_t(*code));
}

void XTypist::key(std::uint32_t sym)
{
    press(sym);
    release(sym);
    xcb_flush(connection());
}

void XTypist::type(const QString &letters)
{
    for (const QChar c : letters)
        key(keysymOf(c));
    sync();
}

void XTypist::click(std::uint8_t button)
{
    fake(XCB_BUTTON_PRESS, button);
    fake(XCB_BUTTON_RELEASE, button);
    sync();
}

void XTypist::moveTo(int x, int y)
{
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    sync();
}

void XTypist::scroll(int steps)
{
    const std::uint8_t button = steps > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(steps); ++i) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
    sync();
}

XWitness::XWitness(int x, int y, int width, int height, std::uint32_t hotkeySym)
{
    if (!isUsable())
        return;
    xcb_connection_t *c = connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, root(), std::int16_t(x), std::int16_t(y),
                      std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window_);
    if (const auto code = keycodeOf(hotkeySym)) {
        hotkey_ = std::uint8_t(*code);
        xcb_grab_key(c, 1, root(), XCB_MOD_MASK_ANY, hotkey_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    // Without a window manager the map is immediate, but focus can only go
    // to a window the server already shows.
    for (int i = 0; i < 200 && !isViewable(window_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    takeFocus();
    collect();
    reset();
}

void XWitness::takeFocus() const
{
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    sync();
}

WitnessCounts XWitness::collect()
{
    sync();
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            if (reinterpret_cast<xcb_key_press_event_t *>(event.get())->detail == hotkey_)
                ++counts_.hotkeys;
            else
                ++counts_.keyPresses;
            break;
        case XCB_KEY_RELEASE:
            ++counts_.keyReleases;
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            ++counts_.buttons;
            break;
        case XCB_MOTION_NOTIFY:
            ++counts_.motions;
            break;
        default:
            break;
        }
    }
    return counts_;
}

} // namespace e2e
