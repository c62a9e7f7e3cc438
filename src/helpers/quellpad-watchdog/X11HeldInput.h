#pragma once

#include "helpers/quellpad-watchdog/HeldInput.h"
#include "platform/linux/input/X11LockState.h"
#include "platform/linux/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

namespace platform {

// The X server's grabs, all on one connection of the hold's. The watchdog
// learns of input from XInput 2 raw events on the root window, which every
// client gets whatever the grabs, on a connection of its own made at the
// first arm. Giving input back kills the hold's X client, which frees
// keyboard and pointer at once, and puts the keyboard's locks back as they
// were at the start; a program that went away lost its grabs with its
// connections, and only the locks are put back. Raw events are selected
// only while listening: while input keeps coming the watchdog wakes once
// per question, not once per event.
class X11HeldInput final : public HeldInput {
public:
    bool arm(const WatchdogMessage &message, std::vector<int> descriptors) override;
    void disarm() override;
    void addWatched(std::vector<pollfd> &watched, bool listening) override;
    bool heard(const pollfd *watched, std::size_t count) override;
    void giveBack() override;
    void programGone() override;

private:
    // A new connection; false without XInput 2.1 (raw events past the
    // grabs) or XKB.
    bool connect();
    bool isConnected() const;
    void listen(bool on);
    void restoreLocks();

    std::unique_ptr<X11Connection> x11_;
    std::uint8_t xinputOpcode_ = 0;
    bool usable_ = false;
    // Raw events are selected: input would be heard.
    bool listening_ = false;

    bool armed_ = false;
    std::uint32_t resource_ = 0;
    X11LockState locks_;
};

} // namespace platform
