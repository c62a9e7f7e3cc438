#include "platform/linux/x11/ToolkitConnection.h"

#include "platform/linux/x11/X11ClientWindows.h"

#include <QGuiApplication>

namespace platform {

xcb_connection_t *toolkitConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t toolkitWindowsResource()
{
    // Any id of the connection names its client; one is enough for the run.
    static std::uint32_t resource = 0;
    if (resource == 0)
        resource = clientResource(toolkitConnection());
    return resource;
}

} // namespace platform
