/*
 * Takes another client's look at an X display and times how a lock behaves there. The constructor
 * prepares what later calls rely on: the pixel mask, the monitors, the sample strips, a white
 * window at the bottom of the stack and a first grab time on the server. Grab questions go over
 * grabs_ and image reads over looks_, and single looks at either are polled by the waiting and
 * timing functions. time() and timeRelease() poll from a thread of their own, which they join
 * before returning. The box functions need findBoxes() to have succeeded first, as it fills
 * boxRows_.
 */
#include "ScreenWatch.h"

#include <xcb/randr.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// xcb hands out replies allocated with malloc, so they must go back through free() and not delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Zero would mean XCB_CURRENT_TIME, which the server takes as now and could grant, so 1 is the
// earliest time that can be named.
constexpr xcb_timestamp_t tooEarly = 1;

// One colour channel at half strength or more is enough: 0x800000 counts as bright, 0x7f7f7f does
// not. The channels are taken to be the three low bytes of the pixel.
bool bright(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xff) >= 0x80 || ((pixel >> 8) & 0xff) >= 0x80 || (pixel & 0xff) >= 0x80;
}

double msBetween(ScreenWatch::Clock::time_point from, ScreenWatch::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

ScreenWatch::ScreenWatch()
{
    int screenNumber = 0;
    looks_ = xcb_connect(nullptr, &screenNumber);
    grabs_ = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure, so the error has to be asked for. Each
    // early return from here on leaves usable_ false, and the destructor still closes both
    // connections.
    if (xcb_connection_has_error(looks_) || xcb_connection_has_error(grabs_))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(looks_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return;
    const xcb_screen_t *screen = it.data;
    root_ = screen->root;
    black_ = screen->black_pixel;
    white_ = screen->white_pixel;

    // Pixels are read as 32-bit words; other layouts are not handled.
    bool words = false;
    const xcb_setup_t *setup = xcb_get_setup(looks_);
    // Depth and storage size differ: a screen of depth 24 commonly keeps each pixel in 32 bits,
    // and the storage size is what the readers depend on.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            words = f.data->bits_per_pixel == 32;
    if (!words || screen->root_depth > 32)
        return;
    // Depth 24 gives 0x00ffffff, which drops the padding byte, whose content means nothing and
    // would spoil comparisons. Depth 32 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    pixelMask_ = screen->root_depth == 32 ? 0xffffffffu : (1u << screen->root_depth) - 1;

    // The last argument, 1, asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(looks_, xcb_randr_get_monitors(looks_, root_, 1), nullptr));
    if (monitors)
        for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem > 0;
             xcb_randr_monitor_info_next(&m))
            monitors_.push_back({m.data->x, m.data->y, m.data->width, m.data->height});
    // Without an answer from RandR the whole screen counts as one monitor, so there are strips to
    // read in any case.
    if (monitors_.empty())
        monitors_.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    // A monitor of 1920x1080 at 0,0 gets rows at y 135, 270, 810 and 945 and columns at x 240 and
    // 1680, each one pixel thick.
    for (const Rect &m : monitors_) {
        for (int eighth : {1, 2, 6, 7})
            strips_.push_back({m.x, std::int16_t(m.y + m.height * eighth / 8), m.width, 1});
        for (int eighth : {1, 7})
            strips_.push_back({std::int16_t(m.x + m.width * eighth / 8), m.y, 1, m.height});
    }

    underlay_ = xcb_generate_id(looks_);
    // The values must follow the order of the mask bits: background pixel first, then
    // override-redirect. The latter keeps a window manager from placing or framing the window, and
    // the background lets the server paint it without any drawing here.
    const std::uint32_t values[] = {white_, 1};
    xcb_create_window(looks_, XCB_COPY_FROM_PARENT, underlay_, root_, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Lowered before it is mapped, so it does not flash up over other windows. With no sibling
    // named, it goes below the whole stack.
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(looks_, underlay_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_map_window(looks_, underlay_);

    // One grab, given back at once, makes sure there is a last grab time
    // for the questions to be earlier than.
    Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
        grabs_,
        xcb_grab_keyboard(grabs_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    Reply<xcb_grab_pointer_reply_t> pointer(
        xcb_grab_pointer_reply(grabs_,
                               xcb_grab_pointer(grabs_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr));
    xcb_ungrab_keyboard(grabs_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(grabs_, XCB_CURRENT_TIME);
    // The reply to this cheap request comes only after the server has handled what was sent before
    // it on the same connection. So the underlay is mapped and the grabs are given back before the
    // constructor ends, and a missing reply shows a broken connection.
    Reply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(looks_, xcb_get_input_focus(looks_), nullptr));
    Reply<xcb_get_input_focus_reply_t> grabsSynced(
        xcb_get_input_focus_reply(grabs_, xcb_get_input_focus(grabs_), nullptr));
    usable_ = synced && grabsSynced;
}

ScreenWatch::~ScreenWatch()
{
    // Closing looks_ also removes the underlay, since the server destroys a client's windows when
    // its connection ends.
    if (grabs_)
        xcb_disconnect(grabs_);
    if (looks_)
        xcb_disconnect(looks_);
}

// Both questions are sent before either reply is awaited, so the pair costs one round trip. A
// missing reply or another status, such as the refusal for an invalid time, counts as not taken.
bool ScreenWatch::inputTakenOn(xcb_connection_t *connection)
{
    const auto keyboardCookie =
        xcb_grab_keyboard(connection, 0, root_, tooEarly, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const auto pointerCookie = xcb_grab_pointer(connection, 0, root_, 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, tooEarly);
    Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(connection, keyboardCookie, nullptr));
    Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(connection, pointerCookie, nullptr));
    if ((keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS) ||
        (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS)) {
        // Both are released even if only one was granted, as releasing a grab one does not hold
        // changes nothing. No reply is awaited afterwards, so the flush is what gets the releases
        // out at once.
        grabbedByMistake_ = true;
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    return keyboard && pointer && keyboard->status == XCB_GRAB_STATUS_ALREADY_GRABBED &&
           pointer->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

bool ScreenWatch::inputTaken()
{
    return inputTakenOn(grabs_);
}

// Returns the area row by row, masked, or an empty vector when the server gives no image; callers
// tell failure by the size.
std::vector<std::uint32_t> ScreenWatch::pixels(xcb_connection_t *connection, const Rect &area)
{
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, area.x, area.y,
                                          area.width, area.height, ~0u),
                            nullptr));
    std::vector<std::uint32_t> out;
    if (!image)
        return out;
    out.resize(std::size_t(xcb_get_image_data_length(image.get()) / 4));
    std::memcpy(out.data(), xcb_get_image_data(image.get()), out.size() * 4);
    for (std::uint32_t &pixel : out)
        pixel &= pixelMask_;
    return out;
}

ScreenWatch::Shown ScreenWatch::shownOn(xcb_connection_t *connection)
{
    // Every strip asked at once: one round trip.
    std::vector<xcb_get_image_cookie_t> cookies;
    cookies.reserve(strips_.size());
    for (const Rect &s : strips_)
        cookies.push_back(
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, s.x, s.y, s.width, s.height, ~0u));
    bool black = true, white = true;
    // The loop runs through every cookie even once the answer is settled, so that each reply is
    // collected and freed rather than left queued in the connection.
    for (const auto &cookie : cookies) {
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(connection, cookie, nullptr));
        if (!image) {
            // An unread strip must pass for neither colour, or a failed read could end a wait.
            black = white = false;
            continue;
        }
        const std::uint8_t *data = xcb_get_image_data(image.get());
        const int words = xcb_get_image_data_length(image.get()) / 4;
        for (int i = 0; i < words && (black || white); ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + 4 * i, 4);
            pixel &= pixelMask_;
            black = black && pixel == (black_ & pixelMask_);
            white = white && pixel == (white_ & pixelMask_);
        }
    }
    return black ? Shown::black : white ? Shown::white : Shown::other;
}

ScreenWatch::Shown ScreenWatch::shown()
{
    return shownOn(looks_);
}

// Polls every 2 ms or so. The pixels are read only when the input is already free, which spares
// the server the costlier question. A timeout of 0 returns false without a look.
bool ScreenWatch::waitUntilClear(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (!inputTaken() && shown() == Shown::white)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool ScreenWatch::waitUntilLocked(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (inputTaken() && shown() == Shown::black)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The display should be clear before this is called: a first look that already sees the goal is
// stamped before request() runs. The interval starts at the time point request() returns, so the
// caller decides which moment counts.
ScreenWatch::Timing ScreenWatch::time(const std::function<Clock::time_point()> &request, Watch watch,
                                      int timeoutMs)
{
    // The moment as clock ticks, 0 while not seen: shared with the thread.
    std::atomic<bool> looking{false};
    std::atomic<bool> giveUp{false};
    std::atomic<Clock::rep> seenAt{0};
    // It breathes between looks, so the server serves the lock rather than
    // mostly this watch.
    std::thread looker([&] {
        while (!giveUp && !seenAt) {
            const bool seen = watch == Watch::input ? inputTakenOn(grabs_) : shownOn(looks_) == Shown::black;
            // Stamped once the reply is in, so the figure includes the look's own round trip and
            // up to one pause between looks.
            const Clock::rep at = Clock::now().time_since_epoch().count();
            looking = true;
            if (seen)
                seenAt = at;
            std::this_thread::sleep_for(std::chrono::microseconds(watch == Watch::input ? 50 : 100));
        }
    });
    // Holds request() back until a full look is done, which keeps the thread's start-up out of the
    // measured time.
    while (!looking)
        std::this_thread::yield();
    const Clock::time_point from = request();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end && !seenAt)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The thread uses this function's locals by reference, so it must end before they go. Reading
    // seenAt after the join also lets a sighting by its last look count.
    giveUp = true;
    looker.join();
    Timing timing;
    if (seenAt)
        (watch == Watch::input ? timing.grabbedMs : timing.blackMs) =
            msBetween(from, Clock::time_point(Clock::duration(seenAt.load())));
    return timing;
}

// Compares two pictures taken around changeBox(), so nothing else bright should change in the
// bands meanwhile. On false, boxRows_ may cover only some of the monitors and should not be used.
bool ScreenWatch::findBoxes(const std::function<void()> &changeBox)
{
    // The middle band of each monitor, before and after the key.
    std::vector<Rect> bands;
    // On a monitor 1080 high the band starts 324 below its top and is 432 high.
    for (const Rect &m : monitors_)
        bands.push_back(
            {m.x, std::int16_t(m.y + m.height * 3 / 10), m.width, std::uint16_t(m.height * 4 / 10)});
    std::vector<std::vector<std::uint32_t>> before;
    for (const Rect &band : bands)
        before.push_back(pixels(looks_, band));
    changeBox();
    // Gives the lock time to repaint before the second picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    boxRows_.clear();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const Rect &band = bands[b];
        const std::vector<std::uint32_t> after = pixels(looks_, band);
        // The index below relies on exactly one word per pixel in both pictures; a failed read,
        // being empty, ends here too.
        if (after.size() != before[b].size() || after.size() != std::size_t(band.width) * band.height)
            return false;
        // The changed pixels' bounds: the box, its letter and its edge.
        int left = band.width, right = -1, top = band.height, bottom = -1;
        for (int y = 0; y < band.height; ++y)
            for (int x = 0; x < band.width; ++x) {
                const std::size_t i = std::size_t(y) * band.width + std::size_t(x);
                // Only pixels that changed to bright count, so something that went dark does not
                // widen the bounds.
                if (after[i] != before[b][i] && bright(after[i])) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        // With no changed pixel right stays -1 and left stays at the band's width. Changes
        // spanning fewer than 9 pixels either way are too small for a box.
        if (right < left || bottom - top < 8 || right - left < 8)
            return false;
        // A row a quarter down the box, its outer sixths left out for the
        // rounded corners and the edge.
        const int width = right - left + 1;
        // With left 900, right 959, top 100 and bottom 159 in a band at 0,324, the width is 60 and
        // the row starts at 910,438 and is 40 long, leaving 10 pixels out on each side.
        boxRows_.push_back({std::int16_t(band.x + left + width / 6),
                            std::int16_t(band.y + top + (bottom - top) / 4), std::uint16_t(width * 2 / 3),
                            1});
    }
    return !boxRows_.empty();
}

// Lit and dim must each hold on every row, so one monitor that lags behind makes the answer mixed.
// For a row of 40 pixels, 24 or more bright ones are lit, 8 or fewer are dim, and 9 to 23 are
// neither.
ScreenWatch::Boxes ScreenWatch::boxesOn(xcb_connection_t *connection)
{
    std::vector<xcb_get_image_cookie_t> cookies;
    for (const Rect &r : boxRows_)
        cookies.push_back(
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, r.x, r.y, r.width, r.height, ~0u));
    bool lit = true, dim = true;
    for (const auto &cookie : cookies) {
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(connection, cookie, nullptr));
        if (!image) {
            lit = dim = false;
            continue;
        }
        const std::uint8_t *data = xcb_get_image_data(image.get());
        const int words = xcb_get_image_data_length(image.get()) / 4;
        int brightCount = 0;
        for (int i = 0; i < words; ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + 4 * i, 4);
            brightCount += bright(pixel & pixelMask_) ? 1 : 0;
        }
        // Lit: the fill, bar the dark letter's strokes across the row.
        lit = lit && brightCount * 10 >= words * 6;
        dim = dim && brightCount * 10 <= words * 2;
    }
    // With no rows both flags would still be true, hence the check for empty first.
    return boxRows_.empty() ? Boxes::mixed : lit ? Boxes::lit : dim ? Boxes::dim : Boxes::mixed;
}

ScreenWatch::Boxes ScreenWatch::boxes()
{
    return boxesOn(looks_);
}

// The boxes must not already read as wanted, or the first look ends the timing. Unlike in time(),
// the timeout runs from the moment key() reports.
std::optional<double> ScreenWatch::timeBoxes(const std::function<Clock::time_point()> &key, Boxes wanted,
                                             int timeoutMs)
{
    const Clock::time_point from = key();
    const auto end = from + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        const bool seen = boxesOn(looks_) == wanted;
        const Clock::time_point at = Clock::now();
        if (seen)
            return msBetween(from, at);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::nullopt;
}

// The thread asks for real grabs at the current time, because a time that is too early would be
// refused even with the input free. It therefore holds the input briefly itself and must give it
// back on each path.
std::optional<double> ScreenWatch::timeRelease(const std::function<Clock::time_point()> &key, int timeoutMs)
{
    std::atomic<bool> refused{false}, released{false}, giveUp{false};
    std::atomic<Clock::rep> freeAt{0};
    std::thread asker([&] {
        while (!giveUp) {
            Reply<xcb_grab_keyboard_reply_t> keyboard(
                xcb_grab_keyboard_reply(grabs_,
                                        xcb_grab_keyboard(grabs_, 0, root_, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr));
            const Clock::rep at = Clock::now().time_since_epoch().count();
            if (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS) {
                // Given back before the pointer is asked for, so the keyboard is not held through
                // that second round trip. If the pointer is refused, the pass counts as refused
                // and the next one takes a new time.
                xcb_ungrab_keyboard(grabs_, XCB_CURRENT_TIME);
                Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
                    grabs_,
                    xcb_grab_pointer(grabs_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                     XCB_NONE, XCB_CURRENT_TIME),
                    nullptr));
                if (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS) {
                    xcb_ungrab_pointer(grabs_, XCB_CURRENT_TIME);
                    // Waits until the server has handled the releases, so this watch holds nothing
                    // by the time the thread ends.
                    Reply<xcb_get_input_focus_reply_t> synced(
                        xcb_get_input_focus_reply(grabs_, xcb_get_input_focus(grabs_), nullptr));
                    // A grant with no refusal before it means there was no hold to see released,
                    // so nothing is recorded and the caller gets nullopt.
                    if (refused) {
                        // Stored before released is set, so whoever sees released also finds the
                        // time.
                        freeAt = at;
                        released = true;
                    }
                    return;
                }
                Reply<xcb_get_input_focus_reply_t> synced(
                    xcb_get_input_focus_reply(grabs_, xcb_get_input_focus(grabs_), nullptr));
            }
            refused = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const auto askedBy = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // key() must not run before the lock is known to hold the input, or there would be no release
    // to time.
    while (!refused && Clock::now() < askedBy)
        std::this_thread::yield();
    if (!refused) {
        giveUp = true;
        // Joined on this path too: destroying a std::thread that is still joinable terminates the
        // program.
        asker.join();
        return std::nullopt;
    }
    const Clock::time_point from = key();
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!released && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    giveUp = true;
    asker.join();
    if (!released)
        return std::nullopt;
    return msBetween(from, Clock::time_point(Clock::duration(freeAt.load())));
}
