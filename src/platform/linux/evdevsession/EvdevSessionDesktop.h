#pragma once

#include "platform/desktop.h"

#include <memory>

namespace platform {

// The desktop of a session whose input the evdev backend takes: the display
// server's own desktop in everything but the permission, which the input
// control asks the system for (pkexec's password dialog) and which has no
// settings page to open; a log-out to another session is no longer needed.
class EvdevSessionDesktop final : public Desktop {
public:
    explicit EvdevSessionDesktop(std::unique_ptr<Desktop> display) : display_(std::move(display)) {}

    std::unique_ptr<RunningApplication> frontmostApplication() override
    {
        return display_->frontmostApplication();
    }
    void activate(RunningApplication &application) override { display_->activate(application); }
    void activateIgnoringOtherApps() override { display_->activateIgnoringOtherApps(); }
    void bringToFront(QWidget &window) override { display_->bringToFront(window); }
    bool openUrl(const QUrl &url) override { return display_->openUrl(url); }
    void whenStatusItemCanShow(std::function<void()> ready) override
    {
        display_->whenStatusItemCanShow(std::move(ready));
    }
    bool statusMenuShortcutsWork() const override { return display_->statusMenuShortcutsWork(); }
    void askForInputPermission() override {}

private:
    std::unique_ptr<Desktop> display_;
};

} // namespace platform
