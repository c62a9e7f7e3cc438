/*
 * Judges the session from environment variables alone, read afresh on each call.
 */
#include "platform/linux/displayserver/WaylandSession.h"

#include <QString>
#include <QtGlobal>

namespace platform {

bool isWaylandSession()
{
    // An empty WAYLAND_DISPLAY counts as unset, leaving XDG_SESSION_TYPE to decide.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
               0;
}

} // namespace platform
