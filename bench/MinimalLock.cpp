#include "MinimalLock.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

MinimalLock::MinimalLock()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    black_ = it.data->black_pixel;

    // The word's keycodes, found once.
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)),
        nullptr));
    if (!mapping)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const char letters[] = "kelp";
    for (int i = 0; i < 4; ++i) {
        for (int key = 0; key < count; ++key) {
            if (syms[key * mapping->keysyms_per_keycode] == xcb_keysym_t(letters[i]))
                word_[std::size_t(i)] = xcb_keycode_t(setup->min_keycode + key);
        }
    }

    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    if (monitors) {
        for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem > 0;
             xcb_randr_monitor_info_next(&m))
            monitors_.push_back({m.data->x, m.data->y, m.data->width, m.data->height});
    }
    if (monitors_.empty())
        monitors_.push_back({0, 0, it.data->width_in_pixels, it.data->height_in_pixels});
    usable_ = true;
}

MinimalLock::~MinimalLock()
{
    if (connection_)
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
    if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS || !pointer ||
        pointer->status != XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return false;
    }
    for (const Rect &monitor : monitors_) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {black_, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, monitor.x, monitor.y,
                          monitor.width, monitor.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        windows_.push_back(window);
    }
    xcb_flush(connection_);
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
    if ((event.response_type & 0x7f) != XCB_KEY_PRESS || !locked_)
        return;
    typed_.push_back(reinterpret_cast<const xcb_key_press_event_t &>(event).detail);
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
        if (!event)
            return;
        handle(*event);
    }
}
