/*
 * Tests the display by opening a short-lived connection and closing it again, so the answer holds
 * only for the moment of the call.
 */
#include "platform/linux/x11/X11DisplayCheck.h"

#include <xcb/xcb.h>

namespace platform {

QString x11DisplayUnreachableReason()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("Quellpad needs an X11 display: DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    // A failed xcb_connect still returns an object, so the error is read first and both outcomes
    // are then disconnected.
    const bool reachable = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (reachable)
        return {};
    return QStringLiteral("Quellpad needs an X11 display: cannot open %1")
        .arg(QString::fromLocal8Bit(display));
}

} // namespace platform
