#include "platform/linux/X11Connection.h"

namespace platform {

X11Connection::X11Connection()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (it.rem > 0)
        root_ = it.data->root;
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
