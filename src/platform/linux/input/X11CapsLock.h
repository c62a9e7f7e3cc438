#pragma once

#include "platform/input.h"
#include "platform/linux/x11/X11Connection.h"

#include <memory>

namespace platform {

// Caps Lock through XKB, on a connection of its own.
class X11CapsLock final : public CapsLock {
public:
    // Null without a display or without XKB.
    static std::unique_ptr<X11CapsLock> open();

    bool isOn() override;
    void set(bool on) override;

private:
    X11CapsLock() = default;

    X11Connection connection_;
};

} // namespace platform
