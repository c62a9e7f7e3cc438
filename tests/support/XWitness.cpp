#include "support/XWitness.h"

#include "support/Xcb.h"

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
    sync();
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            if (reinterpret_cast<xcb_key_press_event_t *>(event.get())->detail == hotkey_)
                ++counts_.hotkeys;
            else
                ++counts_.keyPresses;
            break;
        case XCB_KEY_RELEASE:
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

} // namespace xpeer
