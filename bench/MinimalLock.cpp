/*
 * Locks an X display and waits for the unlock word on the grabbed keyboard. The constructor looks
 * up keycodes and monitors in advance, so lock() has only to grab and map. After that the caller
 * has to keep events flowing with poll() or runUntilUnlocked(), which both pass them to handle(),
 * where a matching word leads to unlock(). lock() does not check its own state: call it only on a
 * usable object that is not locked.
 */
#include "MinimalLock.h"

#include "support/Xcb.h"

#include <xcb/randr.h>

using xpeer::Reply;

MinimalLock::MinimalLock()
{
    const xcb_screen_t *screen = nullptr;
    connection_ = xpeer::connectToDisplay(&screen);
    if (!screen)
        return;
    root_ = screen->root;
    black_ = screen->black_pixel;

    // The word's keycodes, found once; a word that cannot be typed cannot unlock.
    const char letters[] = "kelp";
    // The word is kept as keycodes, so Shift or Caps Lock makes no difference when it is typed.
    for (std::size_t i = 0; i < word_.size(); ++i) {
        const auto code = xpeer::keycodeOf(connection_, xcb_keysym_t(letters[i]));
        if (!code)
            return;
        word_[i] = *code;
    }

    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    if (monitors)
        for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem > 0;
             xcb_randr_monitor_info_next(&m))
            monitors_.push_back({m.data->x, m.data->y, m.data->width, m.data->height});
    if (monitors_.empty())
        monitors_.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    usable_ = true;
}

MinimalLock::~MinimalLock()
{
    xcb_disconnect(connection_);
}

bool MinimalLock::lock()
{
    Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_,
                         XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                             XCB_EVENT_MASK_POINTER_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    // Half a lock is given up whole: whichever grab succeeded is released. No window exists yet,
    // so a refused lock does not darken the screen.
    if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS || !pointer ||
        pointer->status != XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return false;
    }
    for (const Rect &monitor : monitors_) {
        const xcb_window_t window = xcb_generate_id(connection_);
        // The values must stand in the order of their mask bits, background pixel first. The 1 is
        // override-redirect, which keeps a window manager from placing or framing the window.
        const std::uint32_t values[] = {black_, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, monitor.x, monitor.y,
                          monitor.width, monitor.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        // A new window starts on top of its siblings, so it need not be raised.
        xcb_map_window(connection_, window);
        windows_.push_back(window);
    }
    // No reply is awaited for the windows, so without this they could stay in the send buffer. A
    // true result means they were sent, not that they are painted.
    xcb_flush(connection_);
    // Keys left over from an earlier lock must not count towards the word.
    typed_.clear();
    locked_ = true;
    return true;
}

void MinimalLock::unlock()
{
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    // Input first: taking the windows away makes the server repaint what
    // lay beneath, which need not hold up the keyboard.
    xcb_flush(connection_);
    for (xcb_window_t window : windows_)
        xcb_destroy_window(connection_, window);
    windows_.clear();
    xcb_flush(connection_);
    locked_ = false;
}

void MinimalLock::handle(const xcb_generic_event_t &event)
{
    // poll() may go on reading events after the unlock; the second test ignores those.
    if ((event.response_type & 0x7f) != XCB_KEY_PRESS || !locked_)
        return;
    typed_.push_back(reinterpret_cast<const xcb_key_press_event_t &>(event).detail);
    // Keeps just the latest four presses, so a wrong start does no harm: k, k, e, l, p leaves k,
    // e, l, p and unlocks.
    if (typed_.size() > word_.size())
        typed_.pop_front();
    if (typed_.size() == word_.size() && std::equal(typed_.begin(), typed_.end(), word_.begin()))
        unlock();
}

void MinimalLock::poll()
{
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
        handle(*event);
}

void MinimalLock::runUntilUnlocked()
{
    while (locked_) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection_));
        // The connection is gone; locked_ stays true, so isLocked() tells this end from an unlock.
        if (!event)
            return;
        handle(*event);
    }
}
