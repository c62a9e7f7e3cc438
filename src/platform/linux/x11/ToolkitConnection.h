#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace platform {

// Qt's own X11 connection, the one its windows were made on; null without a
// Qt application on X11 (offscreen Qt still answers with an X11 interface,
// whose connection is null).
xcb_connection_t *toolkitConnection();

// An X resource of that connection, naming the client the program's windows
// belong to (the watchdog takes them off the screens when it frees input);
// the same one for the whole run, 0 without a connection.
std::uint32_t toolkitWindowsResource();

} // namespace platform
