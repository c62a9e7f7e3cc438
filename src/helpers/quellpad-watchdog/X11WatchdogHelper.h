#pragma once

#include "platform/linux/input/X11LockState.h"
#include "platform/linux/input/X11WatchdogMessage.h"
#include "platform/linux/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// The watchdog helper's work, in a process of its own so that it runs on
// while the program is stopped (SIGSTOP, a debugger): while armed, it learns
// of input from XInput 2 raw events on the root window, which every client
// gets whatever the grabs, and asks the program's main loop for an answer.
// No answer within the limit means the program cannot serve its grabs: the
// tap's X client is killed, which frees keyboard and pointer at once, and the
// keyboard's locks are put back as they were at the start. When the program
// goes away while armed (its end of the socket closes), the locks are put back
// too. Nothing wakes while no input arrives, and while input keeps coming it
// wakes once per question, not once per event.
class X11WatchdogHelper {
public:
    using Clock = std::chrono::steady_clock;

    X11WatchdogHelper(int socket, std::chrono::milliseconds answerLimit,
                      std::chrono::milliseconds pingSpacing);
    ~X11WatchdogHelper();
    X11WatchdogHelper(const X11WatchdogHelper &) = delete;
    X11WatchdogHelper &operator=(const X11WatchdogHelper &) = delete;

    // Connected, with XInput 2.2 and XKB.
    bool isUsable() const { return usable_; }
    // Runs until the program's end of the socket closes or the X server goes.
    int run();

private:
    void readSocket();
    void handle(const X11WatchdogMessage &message);
    void readX();
    void listen(bool on);
    void selectRawEvents(bool on);
    void fire();
    void restoreLocks();
    int pollTimeoutMs() const;
    void pingIfDue();

    int socket_;
    const Clock::duration answerLimit_;
    const Clock::duration pingSpacing_;
    X11Connection x11_;
    xcb_connection_t *const connection_ = x11_.get();
    const xcb_window_t root_ = x11_.root();
    std::uint8_t xinputOpcode_ = 0;
    bool usable_ = false;
    bool done_ = false;

    bool armed_ = false;
    std::uint32_t resource_ = 0;
    std::uint32_t windows_ = 0;
    X11LockState locks_;
    // Raw events are selected: input would be heard.
    bool listening_ = false;
    // Input seen since the last ping went out.
    bool inputPending_ = false;
    std::optional<Clock::time_point> awaitingSince_;
    Clock::time_point lastPing_{};
};

} // namespace platform
