#pragma once

#include "platform/linux/input/X11CursorHider.h"
#include "platform/linux/input/X11ShieldingWindows.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"

namespace platform {

// What X11 still does while the evdev backend holds input in a Wayland
// session: the program's windows are X11 clients (XWayland), where the
// compositor stacks override-redirect windows above the others, and the
// cursor over them can be hidden.
class X11EvdevWindows final : public EvdevInputControl::Windows {
public:
    void setShieldingLevel(QWidget &window) override { shielding_.add(window); }
    void setCursorHidden(bool hidden) override { cursor_.setHidden(hidden); }

private:
    X11ShieldingWindows shielding_;
    X11CursorHider cursor_;
};

} // namespace platform
