#pragma once

#include <xcb/xcb.h>

namespace platform {

// The screen DISPLAY names (".1" in ":0.1"), or the first one when it names
// none or one the server lacks; null only for a broken connection. Every
// root window the backend uses is found this way, on whichever connection.
const xcb_screen_t *displayScreen(xcb_connection_t *connection);

// The number DISPLAY gives its screen, 0 when it gives none.
int displayScreenNumber();

} // namespace platform
