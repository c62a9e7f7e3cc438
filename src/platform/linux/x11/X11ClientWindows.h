#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace platform {

// Every X resource carries its client's part in the bits the server's
// resource mask leaves out: any resource id of a connection names all the
// windows that connection made.
//
// Unmaps every shown top-level window of the client that owns `resource`
// (the program's shades), waiting until the server has done so. A watchdog
// that frees input for a program that stopped answering does this, so that
// nobody types, unseen, into a window hidden behind a shade. Windows the
// window manager framed (the guide) and tray icons are not top-level
// windows of the client and stay. Returns how many it unmapped.
int unmapClientWindows(xcb_connection_t *connection, xcb_window_t root, std::uint32_t resource);

// A resource id of `connection`'s own client: handed to a watchdog so it can
// find that client's windows. Allocates an id but makes nothing.
std::uint32_t clientResource(xcb_connection_t *connection);

} // namespace platform
