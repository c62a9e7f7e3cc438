/*
 * Opens a window on the X server, gives it the focus and counts the input that reaches the client,
 * in one class through core events and in the other through XInput 2 events selected on the root
 * window. Each constructor sets up window, focus and listening in that order and stops early when
 * the connection is unusable. After that, collect() makes a round trip, drains the event queue and
 * adds to running totals, so two calls in a row do not start from zero. reset() drains the queue
 * the same way before it clears the totals, so older events cannot leak into the next count.
 */
#include "support/XWitness.h"

#include "support/Xcb.h"

#include <xcb/xinput.h>

#include <chrono>
#include <thread>

namespace xpeer {

XWitness::XWitness(const QRect &area, std::optional<std::uint32_t> hotkeySym)
{
    if (!isUsable())
        return;
    window_ =
        createWindow(area, false,
                     XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                         XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION);
    if (const auto code = hotkeySym ? keycodeOf(*hotkeySym) : std::nullopt) {
        // Stays 0 when no hotkey is asked for or the keymap lacks the keysym. X keycodes start at
        // 8, so no press is then counted as a hotkey.
        hotkey_ = *code;
        xcb_grab_key(connection(), 1, root(), XCB_MOD_MASK_ANY, hotkey_, XCB_GRAB_MODE_ASYNC,
                     XCB_GRAB_MODE_ASYNC);
    }
    // Without a window manager the map is immediate, but focus can only go
    // to a window the server already shows.
    for (int i = 0; i < 200 && !isViewable(window_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    takeFocus();
    reset();
}

void XWitness::takeFocus() const
{
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    sync();
}

WitnessCounts XWitness::collect()
{
    // The server's reply follows every event it sent earlier, so those are queued by now and the
    // poll below, which does not block, finds them.
    sync();
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
        // The top bit only marks events made with SendEvent. Errors have type 0 and fall through
        // to the default.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            if (reinterpret_cast<xcb_key_press_event_t *>(event.get())->detail == hotkey_)
                ++counts_.hotkeys;
            else
                ++counts_.keyPresses;
            break;
        case XCB_KEY_RELEASE:
            // The grab delivers the hotkey's release too: one tap of it adds one to hotkeys and
            // one to keyReleases, but nothing to keyPresses.
            ++counts_.keyReleases;
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            ++counts_.buttons;
            break;
        case XCB_MOTION_NOTIFY:
            ++counts_.motions;
            break;
        default:
            break;
        }
    }
    return counts_;
}

void XWitness::reset()
{
    collect();
    counts_ = {};
}

XInputWitness::XInputWitness(const QRect &area)
{
    if (!isUsable())
        return;
    window_ = createWindow(area);
    for (int i = 0; i < 200 && !isViewable(window_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    takeFocus();
    xcb_connection_t *c = connection();
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return;
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2 || version->minor_version < 2)
        return;
    // The request reads the mask words straight after the head, so mask must directly follow it;
    // the 1 in each head is the mask's length in 32-bit words.
    struct Selection {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    };
    const Selection device{{XCB_INPUT_DEVICE_ALL, 1},
                           XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
                               XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                               XCB_INPUT_XI_EVENT_MASK_MOTION};
    const Selection raw{{XCB_INPUT_DEVICE_ALL, 1},
                        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    // Both on the root window, as input tools listen: whatever no window
    // below takes reaches it.
    const Selection both{{XCB_INPUT_DEVICE_ALL, 1}, device.mask | raw.mask};
    // One request with the merged mask, because a second selection for the same device and window
    // would replace the first.
    xcb_input_xi_select_events(c, root(), 1, &both.head);
    sync();
    // Set last, so isListening() stays false after any early return above.
    opcode_ = xinput->major_opcode;
}

void XInputWitness::takeFocus() const
{
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    sync();
}

XInputCounts XInputWitness::collect()
{
    sync();
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            continue;
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event.get());
        // Generic event numbers are only unique within one extension, so the opcode has to match
        // before event_type means anything.
        if (generic->extension != opcode_)
            continue;
        switch (generic->event_type) {
        case XCB_INPUT_KEY_PRESS:
        case XCB_INPUT_KEY_RELEASE:
        case XCB_INPUT_BUTTON_PRESS:
        case XCB_INPUT_BUTTON_RELEASE:
        case XCB_INPUT_MOTION:
            ++counts_.deviceEvents;
            break;
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE:
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
        case XCB_INPUT_RAW_MOTION:
            ++counts_.rawEvents;
            break;
        default:
            break;
        }
    }
    return counts_;
}

void XInputWitness::reset()
{
    collect();
    counts_ = {};
}

} // namespace xpeer
