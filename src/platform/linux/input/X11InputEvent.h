#pragma once

#include "platform/input.h"
#include "platform/linux/input/X11KeyDecoder.h"

#include <optional>

namespace platform {

// One event as the hold hands it to the handler: its type number and,
// for keys, the key's characters. Those are decoded only when asked for (the
// handler wants them for key presses alone), from the keyboard state of the
// moment the event was read: the event lives only during the call.
class X11InputEvent final : public InputEvent {
public:
    explicit X11InputEvent(std::uint32_t type) : type_(type) {}
    X11InputEvent(std::uint32_t type, const X11KeyDecoder &decoder, xcb_keycode_t keycode,
                  bool fromHeldDevice = false)
        : type_(type), decoder_(&decoder), keycode_(keycode), fromHeldDevice_(fromHeldDevice)
    {
    }

    std::uint32_t type() const override { return type_; }
    QString charactersIgnoringModifiers() const override
    {
        if (!characters_) {
            characters_ =
                decoder_ ? decoder_->charactersIgnoringModifiers(keycode_, fromHeldDevice_) : QString();
        }
        return *characters_;
    }
    QString latinCharacters() const override
    {
        return decoder_ ? decoder_->latinCharacters(keycode_, fromHeldDevice_) : QString();
    }

private:
    std::uint32_t type_;
    const X11KeyDecoder *decoder_ = nullptr;
    xcb_keycode_t keycode_ = 0;
    bool fromHeldDevice_ = false;
    mutable std::optional<QString> characters_;
};

} // namespace platform
