/*
 * Looks up Qt's X11 connection on each call; Qt owns it, so callers must not disconnect it.
 */
#include "platform/linux/x11/ToolkitConnection.h"

#include <QGuiApplication>

namespace platform {

xcb_connection_t *toolkitConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace platform
