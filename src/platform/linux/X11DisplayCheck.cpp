#include "platform/display.h"

#include <xcb/xcb.h>

namespace platform {

QString displayUnreachableReason()
{
    // Qt goes elsewhere when told to (offscreen, Wayland), or may in a
    // Wayland session; only a program bound for X11 needs DISPLAY.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {};
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("Quellpad needs an X11 display: DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool reachable = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (reachable)
        return {};
    return QStringLiteral("Quellpad needs an X11 display: cannot open %1")
        .arg(QString::fromLocal8Bit(display));
}

} // namespace platform
