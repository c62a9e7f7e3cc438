/*
 * Picks out one client's top-level windows by the id bits they share with a resource of that
 * client, then unmaps them, on a connection that may belong to another client. The attribute
 * requests all go out before the first reply is read, so many windows cost about one round trip.
 */
#include "platform/linux/x11/X11ClientWindows.h"

#include "platform/linux/x11/XcbReply.h"

#include <vector>

namespace platform {

int unmapClientWindows(xcb_connection_t *connection, xcb_window_t root, std::uint32_t resource)
{
    if (!connection || xcb_connection_has_error(connection) || root == XCB_NONE || resource == 0)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // With a mask of 0x001fffff, resource 0x03a00007 gives client 0x03a00000, and child 0x03a00012
    // matches it.
    const std::uint32_t clientBits = ~setup->resource_id_mask;
    const std::uint32_t client = resource & clientBits;

    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    std::vector<xcb_window_t> mine;
    for (int i = 0; i < count; ++i) {
        if ((children[i] & clientBits) != client)
            continue;
        mine.push_back(children[i]);
        asked.push_back(xcb_get_window_attributes(connection, children[i]));
    }
    int unmapped = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, asked[i], nullptr));
        // A window destroyed since the tree was read gives no attributes; it is skipped and not
        // counted.
        if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            continue;
        xcb_unmap_window(connection, mine[i]);
        ++unmapped;
    }
    // Done once a reply comes back: whoever looks at the screen next sees
    // what lies below.
    const XcbReply<xcb_get_input_focus_reply_t> settled(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // Counts requests sent: the unmaps are unchecked, so one that failed is still included.
    return unmapped;
}

std::uint32_t clientResource(xcb_connection_t *connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return 0;
    return xcb_generate_id(connection);
}

} // namespace platform
