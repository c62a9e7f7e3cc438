#pragma once

// What every X client of the tests and of the benchmark needs before it can
// ask the server anything.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace xpeer {

// xcb hands out replies and events that the caller frees with free().
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Connects to the display DISPLAY names. The screen it names is set only
// when the connection works; it lives as long as the connection.
inline xcb_connection_t *connectToDisplay(const xcb_screen_t **screen)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    *screen = nullptr;
    if (xcb_connection_has_error(connection))
        return connection;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem > 0)
        *screen = it.data;
    return connection;
}

// The key that yields keysym in the server's keymap now, one round trip.
inline std::optional<std::uint8_t> keycodeOf(xcb_connection_t *connection, std::uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return std::nullopt;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    // Column by column: a key that yields the keysym unshifted wins.
    for (int column = 0; column < perKey; ++column) {
        for (int key = 0; key < count; ++key)
            if (syms[key * perKey + column] == keysym)
                return std::uint8_t(setup->min_keycode + key);
    }
    return std::nullopt;
}

} // namespace xpeer
