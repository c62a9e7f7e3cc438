#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Keeps the promise that a hung program can never keep the machine locked:
// while armed, a thread of its own runs `release` once when the main thread
// has not beaten for `stallLimit`. The main thread learns of it afterwards
// with takeFired(). `release` runs on the watchdog thread and must only use
// thread-safe calls (xcb requests are).
class X11GrabWatchdog {
public:
    explicit X11GrabWatchdog(std::function<void()> release,
                             std::chrono::milliseconds stallLimit = std::chrono::milliseconds(1000));
    ~X11GrabWatchdog();
    X11GrabWatchdog(const X11GrabWatchdog &) = delete;
    X11GrabWatchdog &operator=(const X11GrabWatchdog &) = delete;

    // Main thread: proof of life.
    void beat();
    // Main thread: watch (true) or stop watching (false). Arming counts as a beat.
    void arm(bool armed);
    // Main thread: whether the release ran since the last call; clears it.
    bool takeFired();

private:
    static std::int64_t nowMs();
    void run(std::stop_token stop);

    std::function<void()> release_;
    const std::int64_t stallLimitMs_;
    std::atomic<std::int64_t> lastBeatMs_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Last member: the thread starts once everything it reads exists.
    std::jthread thread_;
};

} // namespace platform
