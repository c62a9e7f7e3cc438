#include "platform/linux/desktop/X11ScreenSaverWatcher.h"

#include "platform/linux/x11/ToolkitConnection.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/x11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/screensaver.h>

namespace platform {

namespace {

void selectEvents(xcb_connection_t *connection, xcb_window_t root, uint32_t mask)
{
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_screensaver_select_input_checked(connection, root, mask)));
}

} // namespace

X11ScreenSaverWatcher::X11ScreenSaverWatcher(QObject *parent) : QObject(parent)
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || xcb_connection_has_error(connection))
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return;
    // The server turns the saver on for all its screens at once, so the
    // screen DISPLAY names tells of it as well as any.
    const xcb_screen_t *screen = displayScreen(connection);
    if (!screen)
        return;
    connection_ = connection;
    notifyEvent_ = static_cast<uint8_t>(extension->first_event + XCB_SCREENSAVER_NOTIFY);
    root_ = screen->root;
    selectEvents(connection, screen->root,
                 XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ScreenSaverWatcher::~X11ScreenSaverWatcher()
{
    if (!connection_ || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // The connection is Qt's and outlives us: stop the server sending these.
    selectEvents(connection_, root_, 0);
}

bool X11ScreenSaverWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != notifyEvent_)
        return false;
    const auto *notify = reinterpret_cast<const xcb_screensaver_notify_event_t *>(event);
    // Cycle events come while the saver already runs; only On is the start.
    if (notify->state == XCB_SCREENSAVER_STATE_ON) {
        // Observers run from the event loop, not inside Qt's X event dispatch.
        QMetaObject::invokeMethod(this, &X11ScreenSaverWatcher::screensAsleep, Qt::QueuedConnection);
    }
    return false;
}

} // namespace platform
