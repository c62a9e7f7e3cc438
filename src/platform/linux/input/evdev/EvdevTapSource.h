#pragma once

#include "platform/input.h"
#include "platform/linux/input/evdev/EvdevEventTap.h"

#include <QPointer>

namespace platform {

// The tap's hook into Qt's main loop: switches the tap's socket notifiers on
// and off. It may outlive its tap; it then does nothing.
class EvdevTapSource final : public TapSource {
public:
    explicit EvdevTapSource(EvdevEventTap &tap) : tap_(&tap) {}
    ~EvdevTapSource() override { setActive(false); }

    void setActive(bool active)
    {
        if (tap_)
            tap_->setHookActive(active);
    }

private:
    QPointer<EvdevEventTap> tap_;
};

} // namespace platform
