/*
 * Sends made-up key and pointer events to the X server through XTEST, over one connection. The
 * constructor looks up the key codes and keeps them in codes_, letters at 0 to 25 and Return at
 * 26. Key and motion calls only queue requests, so a run of them should end with flush() or
 * sync().
 */
#include "Typist.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr std::uint32_t returnKeysym = 0xff0d;

} // namespace

Typist::Typist()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return;
    root_ = it.data->root;
    // The reply is null when the server lacks XTEST, which leaves usable_ false.
    Reply<xcb_test_get_version_reply_t> version(
        xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr));
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)),
        nullptr));
    if (!version || !mapping)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    // The first key that yields the keysym unshifted.
    const auto find = [&](std::uint32_t keysym) -> std::uint8_t {
        // The table has perKey keysyms for each key, the unshifted one first. With 7 per key and a
        // lowest code of 8, key 30 starts at entry 210 and has code 38. 0 can stand for none, as X
        // key codes start at 8.
        for (int key = 0; key < count; ++key)
            if (syms[key * perKey] == keysym)
                return std::uint8_t(setup->min_keycode + key);
        return 0;
    };
    usable_ = true;
    for (int i = 0; i < 26; ++i) {
        codes_[std::size_t(i)] = find(std::uint32_t('a' + i));
        usable_ = usable_ && codes_[std::size_t(i)] != 0;
    }
    // Return does not affect usable_, so its code may be 0 even then.
    codes_[26] = find(returnKeysym);
}

Typist::~Typist()
{
    xcb_disconnect(connection_);
}

std::uint8_t Typist::code(char letter) const
{
    if (letter == '\n')
        return codes_[26];
    if (letter >= 'a' && letter <= 'z')
        return codes_[std::size_t(letter - 'a')];
    return 0;
}

void Typist::press(std::uint8_t code)
{
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void Typist::release(std::uint8_t code)
{
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void Typist::type(std::string_view letters)
{
    for (const char letter : letters)
        tap(code(letter));
}

void Typist::moveTo(int x, int y)
{
    // Detail 0 makes the coordinates absolute on root_ rather than relative.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x),
                        std::int16_t(y), 0);
}

void Typist::flush()
{
    xcb_flush(connection_);
}

void Typist::sync()
{
    // Only the wait matters: the reply follows the handling of everything queued earlier.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
