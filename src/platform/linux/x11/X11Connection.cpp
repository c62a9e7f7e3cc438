#include "platform/linux/x11/X11Connection.h"

#include "platform/linux/x11/X11Screen.h"

namespace platform {

X11Connection::X11Connection() : connection_(xcb_connect(nullptr, nullptr))
{
    if (const xcb_screen_t *screen = displayScreen(connection_))
        root_ = screen->root;
}

X11Connection::~X11Connection()
{
    // xcb_connect never returns null; a failed connection still has to be freed.
    xcb_disconnect(connection_);
}

bool X11Connection::isUsable() const
{
    return connection_ && !xcb_connection_has_error(connection_) && root_ != XCB_NONE;
}

} // namespace platform
