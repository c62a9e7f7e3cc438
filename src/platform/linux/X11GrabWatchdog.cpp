#include "platform/linux/X11GrabWatchdog.h"

#include <algorithm>

namespace platform {

X11GrabWatchdog::X11GrabWatchdog(std::function<void()> release, std::chrono::milliseconds stallLimit)
    : release_(std::move(release)), stallLimitMs_(stallLimit.count()), lastBeatMs_(nowMs()),
      thread_([this](std::stop_token stop) { run(stop); })
{
}

X11GrabWatchdog::~X11GrabWatchdog()
{
    thread_.request_stop();
    thread_.join();
}

std::int64_t X11GrabWatchdog::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void X11GrabWatchdog::beat()
{
    lastBeatMs_.store(nowMs(), std::memory_order_relaxed);
}

void X11GrabWatchdog::arm(bool armed)
{
    beat();
    armed_.store(armed);
    if (!armed)
        fired_.store(false);
}

bool X11GrabWatchdog::takeFired()
{
    return fired_.exchange(false);
}

void X11GrabWatchdog::run(std::stop_token stop)
{
    // Check several times per stall limit, so a stall is answered soon after
    // the limit and never much later.
    const auto period = std::chrono::milliseconds(std::max<std::int64_t>(stallLimitMs_ / 10, 10));
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        wake_.wait_for(lock, stop, period, [] { return false; });
        if (stop.stop_requested())
            break;
        if (!armed_.load())
            continue;
        if (nowMs() - lastBeatMs_.load(std::memory_order_relaxed) < stallLimitMs_)
            continue;
        // Disarm first: the release runs once per stall, and the main thread
        // has to arm again by taking the grabs anew.
        if (armed_.exchange(false)) {
            release_();
            fired_.store(true);
        }
    }
}

} // namespace platform
