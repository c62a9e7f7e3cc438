#pragma once

// Another client's view of a lock on the same display: whether someone else
// holds the keyboard and the pointer, and what the monitors show. Pixels are
// read back from the root window, what the server puts on the glass: strips
// across each monitor that stay clear of a shade's centred content (rows at
// 1/8, 1/4, 3/4 and 7/8 of its height, columns at 1/8 and 7/8 of its width),
// and, once found, one row through the first letter box of each monitor. A
// white window of the watch lies under everything, so a monitor reads black
// only once a lock covers it.
//
// Grabs and pixels are asked on two connections of their own: a grab
// question is a few microseconds of the server's time, a look at the pixels
// of eight monitors a good deal more, and the first should not wait behind
// the second.

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class ScreenWatch {
public:
    using Clock = std::chrono::steady_clock;

    ScreenWatch();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    // Connected, with pixels of 32 bits it can read.
    bool isUsable() const { return usable_; }
    int monitorCount() const { return int(monitors_.size()); }

    // Keyboard and pointer both held by another client. The question names
    // a time of 1 ms: while another client holds the grab the server says
    // "already grabbed" (it checks that first), and otherwise refuses the
    // time as earlier than the last grab, so it never takes a grab a lock is
    // about to ask for.
    bool inputTaken();
    // Every strip of every monitor black, or every one white.
    enum class Shown { black, white, other };
    Shown shown();
    // Input free and every monitor white: no lock is left.
    bool waitUntilClear(int timeoutMs = 10000);
    // Input taken and every monitor black.
    bool waitUntilLocked(int timeoutMs = 10000);

    // From the moment request() returns to the first look that saw input
    // taken, and to the first that saw every monitor black; nullopt when not
    // seen within the time. Reading the pixels of many monitors keeps the
    // server busy enough to hold up a lock's own requests (on eight monitors
    // it made every lock's grab seen milliseconds later), so a round that
    // times the grab does not look at the pixels, and the other way round.
    struct Timing {
        std::optional<double> grabbedMs;
        std::optional<double> blackMs;
    };
    enum class Watch { input, black };
    Timing time(const std::function<Clock::time_point()> &request, Watch watch, int timeoutMs = 10000);

    // From the moment key() returns until another client could take the
    // keyboard and then the pointer: the keyboard's moment counts, the
    // pointer's round trip may wait behind the server repainting what the
    // lock uncovered. The question is refused once before key() runs.
    std::optional<double> timeRelease(const std::function<Clock::time_point()> &key, int timeoutMs = 10000);

    // The first letter box of every monitor, found by what a key changes:
    // changeBox() makes the lock light it (it types the first letter). False
    // when some monitor showed no change.
    bool findBoxes(const std::function<void()> &changeBox);
    // Whether every monitor's first box reads lit (most of its row bright),
    // or every one dim (hardly any of it bright).
    enum class Boxes { lit, dim, mixed };
    Boxes boxes();
    // From the moment key() returns until every box reads as wanted.
    std::optional<double> timeBoxes(const std::function<Clock::time_point()> &key, Boxes wanted,
                                    int timeoutMs = 2000);

    // A grab question was granted (the server knew no earlier grab time):
    // it was given back at once, but a lock may have been refused for it.
    bool grabbedByMistake() const { return grabbedByMistake_; }

private:
    struct Rect {
        std::int16_t x, y;
        std::uint16_t width, height;
    };
    std::vector<std::uint32_t> pixels(xcb_connection_t *connection, const Rect &area);
    Shown shownOn(xcb_connection_t *connection);
    bool inputTakenOn(xcb_connection_t *connection);
    Boxes boxesOn(xcb_connection_t *connection);

    xcb_connection_t *grabs_ = nullptr;
    xcb_connection_t *looks_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t underlay_ = XCB_NONE;
    std::uint32_t black_ = 0;
    std::uint32_t white_ = 0;
    std::uint32_t pixelMask_ = 0;
    bool usable_ = false;
    bool grabbedByMistake_ = false;
    std::vector<Rect> monitors_;
    std::vector<Rect> strips_;
    std::vector<Rect> boxRows_;
};
