/*
 * Drives an X server over one xcb connection as a separate client, so a test can compete for
 * grabs, inject input and check the outcome. Methods that change server state end in sync() or
 * wait for their own reply, so the effect is in place when they return. Replies pass through
 * owned(), and a missing one becomes a fixed fallback value. createWitness() must come before the
 * counts of takeWitnessEvents() mean anything, as it selects the input events and empties the
 * queue.
 */
#include "XClient.h"

#include <xcb/xfixes.h>
#include <xcb/xtest.h>

// The xkb header has a struct member named explicit, a C++ keyword, so it is renamed for this one
// include.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace {

// xcb allocates replies and events with malloc, so they need free, not delete. A null pointer is
// fine: the deleter is then not called.
template <typename T> std::unique_ptr<T, decltype(&std::free)> owned(T *p)
{
    return {p, &std::free};
}

} // namespace

XClient::XClient()
{
    // xcb_connect returns an object even when it fails, so c_ can be queried and disconnected
    // either way. On failure root_ stays XCB_NONE.
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_))
        return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Both extensions expect the client to announce its version before other requests;
    // capsLocked() and cursorIsBlank() depend on this. Fetching the replies completes the
    // exchange.
    auto xkb = owned(xcb_xkb_use_extension_reply(c_, xcb_xkb_use_extension(c_, 1, 0), nullptr));
    auto fixes = owned(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr));
}

XClient::~XClient()
{
    xcb_disconnect(c_);
}

bool XClient::isConnected() const
{
    return !xcb_connection_has_error(c_);
}

std::uint8_t XClient::grabKeyboard()
{
    auto reply = owned(xcb_grab_keyboard_reply(
        c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    // 0xff is no grab status, so a lost reply can't pass for XCB_GRAB_STATUS_SUCCESS, which is 0.
    return reply ? reply->status : 0xff;
}

std::uint8_t XClient::grabPointer()
{
    auto reply = owned(xcb_grab_pointer_reply(c_,
                                              xcb_grab_pointer(c_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                               XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                              nullptr));
    return reply ? reply->status : 0xff;
}

void XClient::ungrab()
{
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    sync();
}

bool XClient::canGrabKeyboard()
{
    // ungrab() releases keyboard and pointer together, so this probe also drops a pointer grab
    // kept from an earlier grabPointer().
    const bool granted = grabKeyboard() == XCB_GRAB_STATUS_SUCCESS;
    ungrab();
    return granted;
}

bool XClient::canGrabPointer()
{
    const bool granted = grabPointer() == XCB_GRAB_STATUS_SUCCESS;
    ungrab();
    return granted;
}

void XClient::key(std::uint8_t keycode, bool press)
{
    xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

void XClient::button(std::uint8_t button, bool press)
{
    xcb_test_fake_input(c_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    sync();
}

void XClient::moveTo(int x, int y)
{
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    sync();
}

void XClient::sync()
{
    // The server handles a connection's requests in order, so the answer to this cheap query
    // proves the earlier ones are done.
    auto reply = owned(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

QPoint XClient::pointerPosition()
{
    auto reply = owned(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
}

bool XClient::capsLocked()
{
    auto state = owned(xcb_xkb_get_state_reply(c_, xcb_xkb_get_state(c_, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // Tests the locked modifiers, so Caps Lock merely held down doesn't count.
    return state && (state->lockedMods & XCB_MOD_MASK_LOCK);
}

bool XClient::cursorIsBlank()
{
    auto image = owned(xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr));
    if (!image)
        return false;
    const std::uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    for (int i = 0; i < count; ++i) {
        // Pixels are ARGB with alpha on top: 0x00ffffff shifts to 0 and is transparent, 0x01000000
        // shifts to 1 and ends the search.
        if (pixels[i] >> 24)
            return false;
    }
    return true;
}

xcb_window_t XClient::createWindow(bool overrideRedirect, int x, int y, int width, int height)
{
    const xcb_window_t window = xcb_generate_id(c_);
    // No event mask is set, so input on this window adds nothing to the witness count.
    const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window);
    sync();
    return window;
}

void XClient::raise(xcb_window_t window)
{
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

QList<xcb_window_t> XClient::stackingOrder()
{
    QList<xcb_window_t> order;
    auto tree = owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree)
        return order;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        order.append(children[i]);
    return order;
}

void XClient::createWitness()
{
    witness_ = xcb_generate_id(c_);
    // Values must follow the order of their mask bits: override-redirect, then event mask.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                           XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION};
    // Covers the whole screen, so every click and move lands on it.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, witness_, root_, 0, 0, 1280, 800, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, witness_);
    // Focus can only go to a viewable window, so the map has to be handled first.
    sync();
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, witness_, XCB_CURRENT_TIME);
    sync();
    // Discards what arrived during setup, so the next count starts from zero.
    takeWitnessEvents();
}

int XClient::takeWitnessEvents()
{
    sync();
    int count = 0;
    while (xcb_generic_event_t *raw = xcb_poll_for_event(c_)) {
        auto event = owned(raw);
        // The top bit marks events sent by another client; masking it leaves the plain type.
        // Errors have type 0 and are dropped uncounted. A click counts as two, press and release.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
            ++count;
            break;
        default:
            break;
        }
    }
    return count;
}
