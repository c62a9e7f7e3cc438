/*
 * Hides or shows the cursor through XFixes on the root window, sending a request only when the
 * wanted state differs from the noted one.
 */
#include "platform/linux/input/X11CursorHider.h"

#include "platform/linux/x11/XcbReply.h"

#include <xcb/xfixes.h>

namespace platform {

void X11CursorHider::setHidden(bool hidden)
{
    if (hidden == hidden_)
        return;
    if (!connection_ && hidden) {
        auto connection = std::make_unique<X11Connection>();
        if (!connection->isUsable())
            return;
        xcb_connection_t *c = connection->get();
        // XFixes answers HideCursor only to a client that has asked for version 4.
        const XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        if (!version || version->major_version < 4)
            return;
        // Kept only once the version check has passed: after a failed attempt hidden_ is still
        // false, and the next hide tries again from the start.
        connection_ = std::move(connection);
    }
    if (!connection_)
        return;
    xcb_connection_t *c = connection_->get();
    if (hidden)
        xcb_xfixes_hide_cursor(c, connection_->root());
    else
        xcb_xfixes_show_cursor(c, connection_->root());
    // Nothing here waits for a reply, so without the flush the request could sit in the output
    // buffer.
    xcb_flush(c);
    hidden_ = hidden;
}

} // namespace platform
