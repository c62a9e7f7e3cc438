#include "platform/linux/desktop/XEmbedTrayWatcher.h"

#include "platform/linux/x11/ToolkitConnection.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/x11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

namespace platform {

namespace {

void selectTrayOwnerChanges(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t selection, bool on)
{
    xcb_xfixes_select_selection_input(connection, window, selection,
                                      on ? XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER : 0);
}

} // namespace

XEmbedTrayWatcher::XEmbedTrayWatcher(QObject *parent) : QObject(parent), connection_(toolkitConnection())
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return;
    const xcb_screen_t *screen = displayScreen(connection_);
    if (!screen)
        return;
    root_ = screen->root;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(displayScreenNumber());
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom)
        return;
    selection_ = atom->atom;
    watching_ = true;
    // The server tells of a new owner of the selection, so nothing here
    // runs until a tray comes. Qt has asked for XFixes' version on its
    // connection already, which the server wants before any other request.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        ownerChangeEvent_ = std::uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        selectTrayOwnerChanges(connection_, root_, selection_, true);
        xcb_flush(connection_);
        QCoreApplication::instance()->installNativeEventFilter(this);
        return;
    }
    // A tray announces itself to clients that listen on the root window
    // too, but Qt's own selection there is not ours to rely on: without
    // XFixes the owner is asked now and then.
    poll_.setInterval(2000);
    connect(&poll_, &QTimer::timeout, this, &XEmbedTrayWatcher::check);
    poll_.start();
}

XEmbedTrayWatcher::~XEmbedTrayWatcher()
{
    stopWatching();
}

bool XEmbedTrayWatcher::canWatch()
{
    return toolkitConnection() != nullptr;
}

bool XEmbedTrayWatcher::trayPresent() const
{
    if (!connection_ || selection_ == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool XEmbedTrayWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!watching_ || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != ownerChangeEvent_)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    // A tray that gives the selection up reports too; only a new owner counts.
    if (notify->selection == selection_ && notify->owner != XCB_WINDOW_NONE) {
        // Whoever hears of it runs from the event loop, not inside Qt's
        // dispatch of X events.
        QMetaObject::invokeMethod(this, &XEmbedTrayWatcher::announce, Qt::QueuedConnection);
    }
    return false;
}

void XEmbedTrayWatcher::check()
{
    if (trayPresent())
        announce();
}

void XEmbedTrayWatcher::announce()
{
    if (!watching_)
        return;
    stopWatching();
    Q_EMIT appeared();
}

void XEmbedTrayWatcher::stopWatching()
{
    if (!watching_)
        return;
    watching_ = false;
    poll_.stop();
    if (!ownerChangeEvent_ || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // The connection is Qt's and outlives the watcher: the server stops
    // sending these.
    if (toolkitConnection() == connection_ && !xcb_connection_has_error(connection_)) {
        selectTrayOwnerChanges(connection_, root_, selection_, false);
        xcb_flush(connection_);
    }
}

} // namespace platform
