#pragma once

#include <xcb/xcb.h>

namespace platform {

// Qt's own X11 connection, the one its windows were made on; null without a
// Qt application on X11 (offscreen Qt still answers with an X11 interface,
// whose connection is null).
xcb_connection_t *toolkitConnection();

} // namespace platform
