#pragma once

// The smallest X11 lock that does the same job, as the yardstick for
// Quellpad's: keyboard and pointer grabbed on the root window, one black
// override-redirect window mapped per monitor, the four keycodes of the
// unlock word compared as they come, everything dropped when they match.

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

class MinimalLock {
public:
    MinimalLock();
    ~MinimalLock();
    MinimalLock(const MinimalLock &) = delete;
    MinimalLock &operator=(const MinimalLock &) = delete;

    bool isUsable() const { return usable_; }
    // Grabs (waiting for both replies) and maps the windows; false when a
    // grab was refused.
    bool lock();
    void unlock();
    bool isLocked() const { return locked_; }
    const std::vector<xcb_window_t> &windows() const { return windows_; }

    // Reads what has arrived without waiting; unlocks on the word.
    void poll();
    // Blocks until the word has been typed (or the connection is gone).
    void runUntilUnlocked();

private:
    void handle(const xcb_generic_event_t &event);

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::uint32_t black_ = 0;
    bool usable_ = false;
    bool locked_ = false;
    std::array<xcb_keycode_t, 4> word_{};
    std::deque<xcb_keycode_t> typed_;
    struct Rect {
        std::int16_t x, y;
        std::uint16_t width, height;
    };
    std::vector<Rect> monitors_;
    std::vector<xcb_window_t> windows_;
};
