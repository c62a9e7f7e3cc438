#pragma once

namespace platform {

// Asks the Wayland compositor to find anew the surface under its pointer,
// as it does when the pointer moves, so that a window mapped under a pointer
// that stands still (a shade) gets it and sets its cursor. Only sway can
// be asked, through its IPC socket ($SWAYSOCK, the command
// "seat - cursor move 0 0"); elsewhere this does nothing. Returns at once:
// the answer is read from the main loop.
void lookUnderCompositorPointer();

} // namespace platform
