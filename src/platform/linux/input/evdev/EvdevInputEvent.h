#pragma once

#include "platform/input.h"
#include "platform/linux/input/evdev/EvdevKeyDecoder.h"

#include <optional>

namespace platform {

// One event as the hold hands it to the handler: its type number and,
// for keys, the key's characters in the active layout and in the Latin one,
// decoded only when asked for in the decoder's state of the moment the key
// was read.
class EvdevInputEvent final : public InputEvent {
public:
    explicit EvdevInputEvent(std::uint32_t type) : type_(type) {}
    EvdevInputEvent(std::uint32_t type, const EvdevKeyDecoder &decoder, std::uint16_t code)
        : type_(type), decoder_(&decoder), code_(code)
    {
    }

    std::uint32_t type() const override { return type_; }
    QString charactersIgnoringModifiers() const override
    {
        if (!characters_)
            characters_ = decoder_ ? decoder_->charactersIgnoringModifiers(code_) : QString();
        return *characters_;
    }
    QString latinCharacters() const override
    {
        if (!latin_)
            latin_ = decoder_ ? decoder_->latinCharacters(code_) : QString();
        return *latin_;
    }

private:
    std::uint32_t type_;
    const EvdevKeyDecoder *decoder_ = nullptr;
    std::uint16_t code_ = 0;
    mutable std::optional<QString> characters_;
    mutable std::optional<QString> latin_;
};

} // namespace platform
