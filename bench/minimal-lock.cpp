// quellpad-bench-minimal-lock: the smallest X11 lock that does the job the
// program does, as the yardstick beside it. A plain X client: libxcb and
// RandR, no toolkit. It connects, makes one black override-redirect window
// per monitor with four letter boxes, says "ready" and waits for a line on
// standard input. To "start" it grabs the keyboard and the pointer (both
// asked at once, one round trip) and maps its windows; each key that changes
// how much of "kelp" was typed fills or clears the boxes it changes (one
// flush a key); the word gives everything back and it says "released".
//
//   quellpad-bench-minimal-lock           windows made, mapped on "start"
//   quellpad-bench-minimal-lock --floor   windows mapped at once beneath
//                                         everything, only raised on "start"
//                                         (the least any lock can do)
//
// Answers "locked" or "failed" to "start"; "quit" ends it.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The boxes' size and gap, about the program's own.
constexpr int boxSize = 64;
constexpr int boxGap = 16;
constexpr int boxCount = 4;

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Lock {
public:
    Lock(bool floor) : floor_(floor) {}
    ~Lock()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }

    bool setUp();
    bool lock();
    // Handles what has arrived; true once the word has unlocked it.
    bool handleEvents();
    int fd() const { return xcb_get_file_descriptor(connection_); }

private:
    struct Shade {
        xcb_window_t window;
        std::int16_t x, y;
        std::uint16_t width, height;
    };
    xcb_rectangle_t box(const Shade &shade, int i) const
    {
        const int rowWidth = boxCount * boxSize + (boxCount - 1) * boxGap;
        return {std::int16_t(shade.width / 2 - rowWidth / 2 + i * (boxSize + boxGap)),
                std::int16_t(shade.height / 2 - boxSize / 2), boxSize, boxSize};
    }
    void drawBoxes(const Shade &shade, int from, int to);
    void unlock();

    bool floor_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_gcontext_t lit_ = 0, dim_ = 0, black_ = 0;
    std::array<xcb_keycode_t, 4> word_{};
    std::vector<Shade> shades_;
    bool locked_ = false;
    int matched_ = 0;
};

bool Lock::setUp()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_))
        return false;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return false;
    const xcb_screen_t *screen = it.data;
    root_ = screen->root;

    // The word's keys, looked up once.
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)),
        nullptr));
    if (!mapping)
        return false;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const char letters[] = "kelp";
    for (int i = 0; i < 4; ++i) {
        word_[i] = 0;
        for (int key = 0; key < count && !word_[i]; ++key)
            if (syms[key * mapping->keysyms_per_keycode] == xcb_keysym_t(letters[i]))
                word_[i] = xcb_keycode_t(setup->min_keycode + key);
        if (!word_[i])
            return false;
    }

    const auto gc = [&](std::uint32_t colour) {
        const xcb_gcontext_t id = xcb_generate_id(connection_);
        const std::uint32_t values[] = {colour, 2};
        xcb_create_gc(connection_, id, root_, XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH, values);
        return id;
    };
    // 24-bit TrueColor: the pixel is the colour.
    lit_ = gc(0xe6e6e6);
    dim_ = gc(0x383838);
    black_ = gc(screen->black_pixel);

    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    std::vector<xcb_rectangle_t> areas;
    if (monitors)
        for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem > 0;
             xcb_randr_monitor_info_next(&m))
            areas.push_back({m.data->x, m.data->y, m.data->width, m.data->height});
    if (areas.empty())
        areas.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    for (const xcb_rectangle_t &area : areas) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, area.x, area.y, area.width,
                          area.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        shades_.push_back({window, area.x, area.y, area.width, area.height});
        if (floor_) {
            const std::uint32_t below = XCB_STACK_MODE_BELOW;
            xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
            xcb_map_window(connection_, window);
        }
    }
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return !xcb_connection_has_error(connection_);
}

bool Lock::lock()
{
    const auto keyboardCookie =
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const auto pointerCookie = xcb_grab_pointer(
        connection_, 0, root_,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(connection_, keyboardCookie, nullptr));
    Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(connection_, pointerCookie, nullptr));
    if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS || !pointer ||
        pointer->status != XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return false;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (const Shade &shade : shades_)
        if (floor_)
            xcb_configure_window(connection_, shade.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        else
            xcb_map_window(connection_, shade.window);
    xcb_flush(connection_);
    matched_ = 0;
    locked_ = true;
    return true;
}

void Lock::drawBoxes(const Shade &shade, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const xcb_rectangle_t r = box(shade, i);
        xcb_poly_fill_rectangle(connection_, shade.window, i < matched_ ? lit_ : black_, 1, &r);
        if (i >= matched_)
            xcb_poly_rectangle(connection_, shade.window, dim_, 1, &r);
    }
}

void Lock::unlock()
{
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    // Input first, and waited for: the server repaints what the windows
    // uncover as it takes them away, and a request sent with the ungrabs
    // would keep a client that asks for the keyboard waiting behind that.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    for (const Shade &shade : shades_)
        if (floor_)
            xcb_configure_window(connection_, shade.window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        else
            xcb_unmap_window(connection_, shade.window);
    xcb_flush(connection_);
    locked_ = false;
}

bool Lock::handleEvents()
{
    bool unlocked = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_EXPOSE) {
            const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event.get());
            for (const Shade &shade : shades_)
                if (shade.window == expose->window && expose->count == 0 && locked_)
                    drawBoxes(shade, 0, boxCount);
            xcb_flush(connection_);
        } else if (type == XCB_KEY_PRESS && locked_) {
            const xcb_keycode_t code = reinterpret_cast<const xcb_key_press_event_t *>(event.get())->detail;
            // How much of the word the typed keys now end with.
            const int before = matched_;
            if (code == word_[matched_])
                ++matched_;
            else
                matched_ = code == word_[0] ? 1 : 0;
            if (matched_ == boxCount) {
                unlock();
                unlocked = true;
                continue;
            }
            if (matched_ != before) {
                const int from = before < matched_ ? before : matched_;
                const int to = before < matched_ ? matched_ : before;
                for (const Shade &shade : shades_)
                    drawBoxes(shade, from, to);
                xcb_flush(connection_);
            }
        }
    }
    return unlocked;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    Lock lock(floor);
    if (!lock.setUp()) {
        say("failed");
        return 1;
    }
    say("ready");
    char line[64];
    std::size_t have = 0;
    for (;;) {
        pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {lock.fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & (POLLERR | POLLHUP))
            return 1;
        if (fds[1].revents & POLLIN) {
            if (lock.handleEvents())
                say("released");
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t got = read(STDIN_FILENO, line + have, sizeof line - 1 - have);
            if (got <= 0)
                return 0;
            have += std::size_t(got);
            line[have] = 0;
            while (char *end = std::strchr(line, '\n')) {
                *end = 0;
                if (std::strcmp(line, "start") == 0)
                    say(lock.lock() ? "locked" : "failed");
                else if (std::strcmp(line, "quit") == 0)
                    return 0;
                const std::size_t used = std::size_t(end - line) + 1;
                std::memmove(line, end + 1, have - used + 1);
                have -= used;
            }
            if (have == sizeof line - 1)
                have = 0;
        }
        // Events the replies of the last request brought along.
        if (lock.handleEvents())
            say("released");
    }
}
