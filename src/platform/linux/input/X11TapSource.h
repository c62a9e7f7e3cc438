#pragma once

#include "platform/input.h"
#include "platform/linux/input/X11EventTap.h"

#include <QPointer>

namespace platform {

// The tap's hook into Qt's main loop: a handle that switches the tap's
// reading of its connection on and off. It may outlive its tap; it then
// does nothing.
class X11TapSource final : public TapSource {
public:
    explicit X11TapSource(X11EventTap &tap) : tap_(&tap) {}
    ~X11TapSource() override
    {
        if (tap_)
            tap_->setHookActive(false);
    }

    void setActive(bool active)
    {
        if (tap_)
            tap_->setHookActive(active);
    }

private:
    QPointer<X11EventTap> tap_;
};

} // namespace platform
