#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Takes the program's windows (the shades) off every screen of the X display
// the watchdog inherited (DISPLAY: the X server, or XWayland), so that
// nobody types into a window hidden behind a shade once input is free.
// `windows` is an X resource of the connection they live on; 0: none. The
// X calls wait for their replies, so they run in a child process, waited
// for at most `limit`: a display server that does not answer must not keep
// input held. Does nothing in a build without X11.
void takeProgramWindowsAway(std::uint32_t windows, std::chrono::milliseconds limit);

} // namespace platform
