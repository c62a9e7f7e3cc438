#pragma once

// The program's windows as the window manager sees them, read by another X
// client: its client list, the active window, a window's title and where a
// point of it is on the screen.

#include "support/XPeer.h"
#include "support/Xcb.h"

#include <QByteArray>
#include <QList>
#include <QPoint>

#include <cstring>

inline xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xpeer::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

inline QList<xcb_window_t> windowList(const xpeer::XPeer &peer, const char *property)
{
    xcb_connection_t *c = peer.connection();
    xpeer::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, peer.root(), atom(c, property), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    QList<xcb_window_t> windows;
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        windows = QList<xcb_window_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return windows;
}

inline QByteArray windowName(const xpeer::XPeer &peer, xcb_window_t window)
{
    xcb_connection_t *c = peer.connection();
    xpeer::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 256), nullptr));
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Where a point of a window is on the screen now, wherever the window
// manager has put the window.
inline QPoint onScreen(const xpeer::XPeer &peer, xcb_window_t window, QPoint point)
{
    xcb_connection_t *c = peer.connection();
    xpeer::Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, window, peer.root(), std::int16_t(point.x()), std::int16_t(point.y())),
        nullptr));
    return reply ? QPoint(reply->dst_x, reply->dst_y) : point;
}

// The managed client with this title that is on screen; none when there is none.
inline xcb_window_t viewableClient(const QByteArray &title)
{
    xpeer::XPeer peer;
    for (xcb_window_t window : windowList(peer, "_NET_CLIENT_LIST"))
        if (windowName(peer, window) == title && peer.isViewable(window))
            return window;
    return XCB_NONE;
}

inline xcb_window_t activeWindow()
{
    xpeer::XPeer peer;
    const QList<xcb_window_t> active = windowList(peer, "_NET_ACTIVE_WINDOW");
    return active.isEmpty() ? xcb_window_t(XCB_NONE) : active.first();
}

// Asks the window manager to close the window, as its close button does.
inline void closeClient(xcb_window_t window)
{
    xpeer::XPeer peer;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(peer.connection(), "_NET_CLOSE_WINDOW");
    message.data.data32[1] = 2; // a pager asks, on the user's behalf
    xcb_send_event(peer.connection(), 0, peer.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    peer.sync();
}
