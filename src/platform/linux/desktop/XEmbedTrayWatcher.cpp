#include "platform/linux/desktop/XEmbedTrayWatcher.h"

#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/x11/XcbReply.h"

#include <QGuiApplication>

namespace platform {

namespace {

xcb_connection_t *qtConnection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

XEmbedTrayWatcher::XEmbedTrayWatcher(QObject *parent) : QObject(parent), connection_(qtConnection())
{
    if (!connection_)
        return;
    // A tray announces itself only to clients that listen on the root
    // window; asking now and then is simpler and costs one round trip.
    poll_.setInterval(2000);
    connect(&poll_, &QTimer::timeout, this, &XEmbedTrayWatcher::check);
    poll_.start();
}

bool XEmbedTrayWatcher::canWatch()
{
    return qtConnection() != nullptr;
}

bool XEmbedTrayWatcher::trayPresent() const
{
    if (!connection_)
        return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(displayScreenNumber());
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void XEmbedTrayWatcher::check()
{
    if (!trayPresent())
        return;
    poll_.stop();
    Q_EMIT appeared();
}

} // namespace platform
