/*
 * Picks the default screen by counting through the server's screens up to the number given in
 * DISPLAY.
 */
#include "platform/linux/x11/X11Screen.h"

#include <cstdlib>

namespace platform {

int displayScreenNumber()
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    // A null name makes xcb read DISPLAY itself: ":0.1" gives screen 1, ":0" gives 0.
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        return 0;
    std::free(host);
    return screen;
}

// The result points into the connection's own setup data, so it must not be used after the
// disconnect.
const xcb_screen_t *displayScreen(xcb_connection_t *connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    const int wanted = displayScreenNumber();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    const xcb_screen_t *first = it.rem > 0 ? it.data : nullptr;
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == wanted)
            return it.data;
    // Reached when the number is beyond the list; null if the server reported no screens.
    return first;
}

} // namespace platform
