#pragma once

#include <xcb/xcb.h>

namespace platform {

// One connection of our own to the X server named by DISPLAY, with the root
// window of its default screen. Each service that must not share its fate
// with Qt's connection (grabs that die with it, lock-state requests, a root
// watch) opens its own.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    // False when no display could be opened or the server has gone away;
    // every request on a broken connection is a harmless no-op.
    bool isUsable() const;
    xcb_connection_t *get() const { return connection_; }
    xcb_window_t root() const { return root_; }

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

} // namespace platform
