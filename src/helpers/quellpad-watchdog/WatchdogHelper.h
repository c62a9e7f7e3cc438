#pragma once

#include "helpers/quellpad-watchdog/HeldInput.h"
#include "platform/linux/watchdog/WatchdogMessage.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The watchdog helper's work, in a process of its own so that it runs on
// while the program is stopped (SIGSTOP, a debugger): while the program
// holds input, of whichever kind, input that arrives asks the program's
// main loop for an answer. No answer within the limit means the program
// cannot serve its hold: its windows are taken off the screens, input is
// given back as that kind of hold gives it back, and the program is told.
// When the program goes away while holding input (its end of the socket
// closes), what it leaves behind is put right too. Nothing wakes while no
// input arrives, and while input keeps coming it wakes once per question,
// not once per event.
class WatchdogHelper {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // How long input may wait unserved.
        std::chrono::milliseconds answer;
        // At most one question per this long while input keeps coming.
        std::chrono::milliseconds pingSpacing;
        // How long the display server is given to take the windows away.
        std::chrono::milliseconds windows;
    };

    WatchdogHelper(int socket, Limits limits);
    ~WatchdogHelper();
    WatchdogHelper(const WatchdogHelper &) = delete;
    WatchdogHelper &operator=(const WatchdogHelper &) = delete;

    // Runs until the program's end of the socket closes.
    int run();

private:
    // Every kind there is here, to be waited on.
    std::vector<HeldInput *> kinds();
    HeldInput *kind(WatchdogMessage::Hold hold);
    // False once the program has gone.
    bool readSocket();
    void handle(const WatchdogMessage &message, std::vector<int> descriptors);
    void arm(const WatchdogMessage &message, std::vector<int> descriptors);
    void fire();
    void pingIfDue();
    bool send(WatchdogMessage::Kind kind);
    int pollTimeoutMs() const;
    void reset();

    const int socket_;
    const Limits limits_;
    const std::unique_ptr<HeldInput> evdev_;
    // Null in a build without X11.
    std::unique_ptr<HeldInput> x11_;

    // The kind the program holds now; null while it holds nothing.
    HeldInput *armed_ = nullptr;
    std::uint32_t windows_ = 0;
    // Input seen since the last ping went out.
    bool inputPending_ = false;
    std::optional<Clock::time_point> awaitingSince_;
    Clock::time_point lastPing_{};
};

} // namespace platform
