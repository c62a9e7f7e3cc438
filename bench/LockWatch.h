#pragma once

// Another client's view of a lock: whether someone else holds the keyboard
// and the pointer, and whether every monitor shows black. It reads pixels
// back from the root window (what the server would put on the glass), in
// strips across each monitor that stay clear of a shade's centred text: four
// rows at 1/8, 1/4, 3/4 and 7/8 of its height and two columns at 1/8 and 7/8
// of its width. A white window of its own lies under everything, so a
// monitor is black only once a lock has covered it.

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class LockWatch {
public:
    using Clock = std::chrono::steady_clock;

    LockWatch();
    ~LockWatch();
    LockWatch(const LockWatch &) = delete;
    LockWatch &operator=(const LockWatch &) = delete;

    // Connected, with monitors to read and pixels it can read.
    bool isUsable() const { return usable_; }
    int monitorCount() const { return int(monitors_.size()); }

    struct Look {
        bool inputTaken = false; // keyboard and pointer both held by another client
        bool allBlack = false;   // every strip of every monitor is black
        bool allWhite = false;   // every strip shows the white window beneath
    };
    // One look: the grab questions and the strips asked for together, one
    // round trip in all.
    Look look();
    // Waits until no lock is left: input free and every monitor white.
    bool waitUntilClear(int timeoutMs = 10000);

    // request sends what starts a lock and returns the moment it counts
    // from; meanwhile a thread of this watch looks again and again. The
    // times are from that moment to the first look with input taken, and to
    // the first look with every monitor black; nullopt when not seen in time.
    struct Timing {
        std::optional<double> grabbedMs;
        std::optional<double> paintedMs;
    };
    Timing time(const std::function<Clock::time_point()> &request, int timeoutMs = 10000);

    // A grab question was granted (the server knew no earlier grab time):
    // it was given back at once, but a lock may have been refused for it.
    bool grabbedByMistake() const { return grabbedByMistake_; }

private:
    struct Strip {
        std::int16_t x, y;
        std::uint16_t width, height;
    };

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t underlay_ = XCB_NONE;
    std::uint32_t black_ = 0;
    std::uint32_t white_ = 0;
    std::uint32_t pixelMask_ = 0;
    bool usable_ = false;
    bool grabbedByMistake_ = false;
    struct Monitor {
        std::int16_t x, y;
        std::uint16_t width, height;
    };
    std::vector<Monitor> monitors_;
    std::vector<Strip> strips_;
};
