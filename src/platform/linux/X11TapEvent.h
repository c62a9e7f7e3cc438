#pragma once

#include "platform/input.h"

namespace platform {

// One event as the tap hands it to the callback: its macOS type number and,
// for keys, the characters decoded when it was read.
class X11TapEvent final : public InputEvent {
public:
    explicit X11TapEvent(std::uint32_t type, QString characters = {})
        : type_(type), characters_(std::move(characters))
    {
    }

    std::uint32_t type() const override { return type_; }
    QString charactersIgnoringModifiers() const override { return characters_; }

private:
    std::uint32_t type_;
    QString characters_;
};

} // namespace platform
