#pragma once

#include "platform/desktop.h"

#include <xcb/xcb.h>

namespace platform {

// The window that was active, remembered by its id: X has no notion of an
// application, and the window is what the window manager activates again.
class X11RunningApplication final : public RunningApplication {
public:
    explicit X11RunningApplication(xcb_window_t window) : window_(window) {}
    xcb_window_t window() const { return window_; }

private:
    xcb_window_t window_;
};

} // namespace platform
