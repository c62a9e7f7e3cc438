#pragma once

#include "platform/input.h"

namespace platform {

// The input control of a session no backend here can lock (a Wayland
// session, where X11 grabs reach only the X clients): every tap is refused
// as not permitted, so the guide explains why, and nothing is ever held.
class RefusingInputControl final : public InputControl {
public:
    std::unique_ptr<EventTap> tapCreate(TapCallback, void *) override { return nullptr; }
    TapFailure tapFailure() const override { return TapFailure::notPermitted; }
    void tapEnable(EventTap &, bool) override {}
    std::unique_ptr<TapSource> createRunLoopSource(EventTap &) override { return nullptr; }
    void addToMainRunLoop(TapSource &) override {}
    void removeFromMainRunLoop(TapSource &) override {}
    void invalidate(EventTap &) override {}
    std::uint32_t openHIDSystem() override { return 0; }
    void getCapsLockState(std::uint32_t, bool *) override {}
    void setCapsLockState(std::uint32_t, bool) override {}
    bool isProcessTrusted() override { return false; }
    bool isProcessTrustedWithPrompt() override { return false; }
    void associateMouseAndCursorPosition(bool) override {}
    void hideCursor() override {}
    void unhideCursor() override {}
    void setShieldingLevel(QWidget &) override {}
};

} // namespace platform
