/*
 * Measures from an X connection of its own how soon a lock takes the input and covers the screen.
 * The constructor settles which strips to read and how to compare pixels, and lays the white
 * window; look() then asks the server and judges the replies. waitUntilClear() repeats looks on
 * the calling thread, while time() does so on a second thread as the caller's request starts the
 * lock. They share the connection and the mistake flag, so they must not overlap, and isUsable()
 * has to be true before they are called.
 */
#include "LockWatch.h"

#include "support/Xcb.h"

#include <xcb/randr.h>

#include <atomic>
#include <cstring>
#include <thread>

using xpeer::Reply;

LockWatch::LockWatch()
{
    const xcb_screen_t *screen = nullptr;
    connection_ = xpeer::connectToDisplay(&screen);
    if (!screen)
        return;
    root_ = screen->root;
    black_ = screen->black_pixel;
    white_ = screen->white_pixel;

    // Pixels are read as 32-bit words; other layouts are not handled.
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    // Only the format for the root's own depth matters, since the strips are read from the root
    // window.
    bool words = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            words = f.data->bits_per_pixel == 32;
    if (!words || screen->root_depth > 32)
        return;
    // Depth 24 gives 0xffffff, which drops the unused top byte before pixels are compared. Depth
    // 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    pixelMask_ = screen->root_depth == 32 ? 0xffffffffu : (1u << screen->root_depth) - 1;

    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    if (monitors)
        for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem > 0;
             xcb_randr_monitor_info_next(&m))
            monitors_.push_back({m.data->x, m.data->y, m.data->width, m.data->height});
    // Without monitors from RandR the whole root counts as one, so there are strips to judge in
    // any case.
    if (monitors_.empty())
        monitors_.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    for (const Monitor &m : monitors_) {
        // A 1920x1080 monitor at 0,0 gets rows at y 135, 270, 810 and 945 and columns at x 240 and
        // 1680. Adding the monitor's own position turns these into root coordinates.
        for (int eighth : {1, 2, 6, 7})
            strips_.push_back({m.x, std::int16_t(m.y + m.height * eighth / 8), m.width, 1});
        for (int eighth : {1, 7})
            strips_.push_back({std::int16_t(m.x + m.width * eighth / 8), m.y, 1, m.height});
    }

    // The white window under everything else, over the whole root.
    underlay_ = xcb_generate_id(connection_);
    // The server paints a background pixel by itself, so the window stays white without this
    // client handling expose events.
    const std::uint32_t values[] = {white_};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, underlay_, root_, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    // Lowered before it is mapped, so that it does not flash up over other windows.
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection_, underlay_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_map_window(connection_, underlay_);

    // A grab question asks with a time of 1 ms: while another client holds
    // the grab the server answers "already grabbed" (it checks that first),
    // and otherwise refuses the time as earlier than the last grab (or, once
    // the server's clock has run past half its range, as later than now).
    // So the question never takes a grab a lock is about to ask for. One
    // grab, given back at once, makes sure there is a last grab time.
    Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    Reply<xcb_grab_pointer_reply_t> pointer(
        xcb_grab_pointer_reply(connection_,
                               xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr));
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    // The reply comes only after the server has dealt with the requests sent before it, so the
    // grabs are given back by the time the watch calls itself usable. No reply means a broken
    // connection.
    Reply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    usable_ = bool(synced);
}

LockWatch::~LockWatch()
{
    xcb_disconnect(connection_);
}

LockWatch::Look LockWatch::look()
{
    constexpr xcb_timestamp_t tooEarly = 1;
    // No reply is read until the last request is out: a wait after each would spread one look over
    // a longer time, and the strips would show different moments.
    const auto keyboardCookie =
        xcb_grab_keyboard(connection_, 0, root_, tooEarly, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const auto pointerCookie = xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, tooEarly);
    std::vector<xcb_get_image_cookie_t> images;
    images.reserve(strips_.size());
    for (const Strip &s : strips_)
        images.push_back(
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, s.x, s.y, s.width, s.height, ~0u));

    Look seen;
    Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(connection_, keyboardCookie, nullptr));
    Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(connection_, pointerCookie, nullptr));
    // One granted grab is enough to give both back, since ungrabbing what this client does not
    // hold has no effect. The flush is needed because nothing after it in this look sends the
    // requests.
    if ((keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS) ||
        (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS)) {
        grabbedByMistake_ = true;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    // Both must be held: a lock that has only the keyboard so far does not count, nor does a
    // missing reply.
    seen.inputTaken = keyboard && pointer && keyboard->status == XCB_GRAB_STATUS_ALREADY_GRABBED &&
                      pointer->status == XCB_GRAB_STATUS_ALREADY_GRABBED;

    bool black = true, white = true;
    for (const auto &cookie : images) {
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(connection_, cookie, nullptr));
        // A strip that could not be read proves neither colour. The loop still goes on, so that
        // the replies to the other cookies are collected rather than left waiting in the
        // connection.
        if (!image) {
            black = white = false;
            continue;
        }
        const std::uint8_t *data = xcb_get_image_data(image.get());
        const int words = xcb_get_image_data_length(image.get()) / 4;
        // Both flags start true and can only be cleared: a black strip with one white pixel clears
        // both, and the rest need not be compared.
        for (int i = 0; i < words && (black || white); ++i) {
            std::uint32_t pixel;
            // Copied rather than cast, because the reply is plain bytes and may not be read
            // through a pointer to another type.
            std::memcpy(&pixel, data + 4 * i, 4);
            pixel &= pixelMask_;
            black = black && pixel == (black_ & pixelMask_);
            white = white && pixel == (white_ & pixelMask_);
        }
    }
    seen.allBlack = black;
    seen.allWhite = white;
    return seen;
}

bool LockWatch::waitUntilClear(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        const Look seen = look();
        if (!seen.inputTaken && seen.allWhite)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

LockWatch::Timing LockWatch::time(const std::function<Clock::time_point()> &request, int timeoutMs)
{
    // Moments as clock ticks, 0 while not seen: shared with the thread.
    std::atomic<bool> looking{false};
    std::atomic<bool> giveUp{false};
    std::atomic<Clock::rep> grabbedAt{0}, paintedAt{0};
    std::thread watcher([&] {
        while (!giveUp && !(grabbedAt && paintedAt)) {
            const Look seen = look();
            // Taken after the replies are in, so a figure may be late by about one look and the
            // pause, but not early.
            const Clock::rep at = Clock::now().time_since_epoch().count();
            looking = true;
            // Only the first sighting is stored; later looks must not move it.
            if (seen.inputTaken && !grabbedAt)
                grabbedAt = at;
            if (seen.allBlack && !paintedAt)
                paintedAt = at;
            // A short breath between looks, so the server serves the lock
            // rather than mostly this watch.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // Waits for one finished look, so that starting the thread is not counted as part of the
    // lock's time.
    while (!looking)
        std::this_thread::yield();
    const Clock::time_point from = request();
    // The time limit runs from the return of the request, while the figures count from the moment
    // it reported.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end && !(grabbedAt && paintedAt))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    giveUp = true;
    // The thread uses this function's locals by reference, so it must end before they are read for
    // the result and go out of scope. A look under way at the time limit may still store a moment.
    watcher.join();
    const auto since = [&](Clock::rep at) -> std::optional<double> {
        if (!at)
            return std::nullopt;
        // A request at 5.0000 s and a sighting at 5.0035 s give 3.5.
        return std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(at)) - from)
            .count();
    };
    return {since(grabbedAt), since(paintedAt)};
}
