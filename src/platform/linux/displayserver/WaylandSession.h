#pragma once

namespace platform {

// This session's display server is a Wayland compositor: X11 grabs reach
// only the X clients there (XWayland), so input is taken below the display
// server, and the texts about the permission are that backend's.
bool isWaylandSession();

} // namespace platform
