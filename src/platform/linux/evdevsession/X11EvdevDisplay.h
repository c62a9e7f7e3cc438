#pragma once

#include "platform/linux/input/X11CursorHider.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"

namespace platform {

// What X11 still does while the evdev backend holds input in a Wayland
// session: the program's windows are X11 clients (XWayland), where the
// cursor over them can be hidden, and the X server has the seat's keymap,
// which XWayland takes over from the compositor.
class X11EvdevDisplay final : public EvdevInputControl::Display {
public:
    void setCursorHidden(bool hidden) override;
    EvdevSessionKeymap keymap() override;
    // One of Qt's connection, where the shades are made.
    std::uint32_t windowsResource() override;

private:
    X11CursorHider cursor_;
};

} // namespace platform
