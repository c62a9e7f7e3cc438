#include "platform/linux/evdevsession/X11EvdevDisplay.h"

#include "platform/linux/evdevsession/CompositorPointer.h"
#include "platform/linux/x11/ToolkitConnection.h"
#include "platform/linux/x11/X11Connection.h"

#include <QTimer>

#include <chrono>

#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace platform {

namespace {

using namespace std::chrono_literals;

constexpr auto shadesGoneDelay = 100ms;

} // namespace

EvdevSessionKeymap X11EvdevDisplay::keymap()
{
    EvdevSessionKeymap session;
    X11Connection connection;
    if (!connection.isUsable())
        return session;
    xcb_connection_t *c = connection.get();
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                     nullptr))
        return session;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return session;
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return session;
    if (xkb_keymap *keymap =
            xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
        if (char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
            session.text = text;
            std::free(text);
        }
        if (xkb_state *state = xkb_x11_state_new_from_device(keymap, c, device)) {
            session.layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(state);
        }
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return session;
}

void X11EvdevDisplay::setCursorHidden(bool hidden)
{
    cursor_.setHidden(hidden);
    if (hidden) {
        // The shades went up under a pointer that cannot move while the
        // devices are held: the compositor goes on showing the cursor of the
        // window it last found there until it looks again.
        lookUnderCompositorPointer();
        return;
    }
    // Once the shades are gone, the cursor of what lies under the pointer
    // again, rather than a blank one until the pointer moves. The shades'
    // unmapping reaches the compositor through XWayland, which a request of
    // ours could overtake.
    QTimer::singleShot(shadesGoneDelay, [] { lookUnderCompositorPointer(); });
}

std::uint32_t X11EvdevDisplay::windowsResource()
{
    return toolkitWindowsResource();
}

} // namespace platform
