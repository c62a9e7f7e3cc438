/*
 * Feeds keys, buttons and pointer motion into the server through XTEST, which treats them like
 * input from real devices. All of it passes through fake(), which only queues a request; the
 * public actions then flush or sync, while press() and release() leave that to their caller.
 */
#include "support/XTypist.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace xpeer {

std::uint32_t keysymOf(QChar c)
{
    // Latin-1 keysyms are the characters themselves; letters are named by
    // their lower-case keysym on every layout's first level.
    return c.toLower().unicode();
}

void XTypist::fake(std::uint8_t type, std::uint8_t detail, int x, int y)
{
    // For motion, x and y are positions on the given root, and a detail of 0 makes them absolute
    // rather than relative.
    xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root() : xcb_window_t(XCB_NONE), std::int16_t(x),
                        std::int16_t(y), 0);
}

void XTypist::press(std::uint32_t sym)
{
    // A keysym that no key produces is skipped silently.
    if (const auto code = keycodeOf(sym))
        fake(XCB_KEY_PRESS, *code);
}

void XTypist::release(std::uint32_t sym)
{
    if (const auto code = keycodeOf(sym))
        fake(XCB_KEY_RELEASE, *code);
}

void XTypist::key(std::uint32_t sym)
{
    press(sym);
    release(sym);
    xcb_flush(connection());
}

void XTypist::type(const QString &letters)
{
    for (const QChar c : letters)
        key(keysymOf(c));
    sync();
}

void XTypist::sendKey(std::uint8_t keycode, bool down)
{
    fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode);
    sync();
}

void XTypist::sendButton(std::uint8_t button, bool down)
{
    fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button);
    sync();
}

void XTypist::click(std::uint8_t button)
{
    fake(XCB_BUTTON_PRESS, button);
    fake(XCB_BUTTON_RELEASE, button);
    sync();
}

void XTypist::moveTo(int x, int y)
{
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    sync();
}

void XTypist::scroll(int steps)
{
    // X reports the wheel as buttons, 4 for up and 5 for down: scroll(-2) clicks button 4 twice,
    // and scroll(0) only syncs.
    const std::uint8_t button = steps > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(steps); ++i) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
    sync();
}

} // namespace xpeer
