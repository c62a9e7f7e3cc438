#include "platform/linux/input/X11ShieldRaiser.h"

#include "platform/linux/x11/XcbReply.h"

#include <cstring>

namespace platform {

namespace {

// The message that tells the thread to end; no other client can send it
// to a window only this connection knows.
constexpr std::uint8_t stopFormat = 32;
constexpr std::uint32_t stopWord = 0x51505354;

} // namespace

X11ShieldRaiser::X11ShieldRaiser()
{
    if (!connection_.isUsable())
        return;
    xcb_connection_t *c = connection_.get();
    wakeWindow_ = xcb_generate_id(c);
    xcb_create_window(c, 0, wakeWindow_, connection_.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c);
    thread_ = std::thread([this] { run(); });
}

X11ShieldRaiser::~X11ShieldRaiser()
{
    if (!thread_.joinable())
        return;
    xcb_connection_t *c = connection_.get();
    xcb_client_message_event_t stop;
    std::memset(&stop, 0, sizeof stop);
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = stopFormat;
    stop.window = wakeWindow_;
    stop.data.data32[0] = stopWord;
    // With no event mask the server hands it to the window's creator: this
    // very connection, where the thread waits.
    xcb_send_event(c, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&stop));
    xcb_flush(c);
    // A broken connection ends the thread's wait by itself.
    thread_.join();
}

bool X11ShieldRaiser::isUsable() const
{
    return thread_.joinable() && connection_.isUsable();
}

void X11ShieldRaiser::setShields(const QList<xcb_window_t> &shields)
{
    if (!isUsable())
        return;
    {
        std::lock_guard lock(mutex_);
        shields_ = shields;
    }
    watchRoot(!shields.isEmpty());
    raise(connection_.get(), shields);
}

void X11ShieldRaiser::watchRoot(bool watch)
{
    std::lock_guard lock(mutex_);
    if (watch == watching_)
        return;
    watching_ = watch;
    // With no shield shown nothing needs raising: the server stops
    // reporting every other window's moves. Other clients may select
    // SubstructureNotify on the root as well; only the redirect is
    // exclusive.
    const std::uint32_t mask = watch ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(connection_.get(), connection_.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_.get());
}

void X11ShieldRaiser::raise(xcb_connection_t *c, const QList<xcb_window_t> &shields)
{
    if (shields.isEmpty())
        return;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (const xcb_window_t shield : shields)
        xcb_configure_window(c, shield, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

void X11ShieldRaiser::run()
{
    xcb_connection_t *c = connection_.get();
    // Other windows seen above a shield since the shields were last raised.
    QList<xcb_window_t> aboveShields;
    QList<xcb_window_t> shields;
    while (XcbReply<xcb_generic_event_t> first{xcb_wait_for_event(c)}) {
        {
            std::lock_guard lock(mutex_);
            shields = shields_;
        }
        // Raised only when something is above a shield now, and at once: a
        // window that keeps raising itself must not win the time a later
        // raise would leave it. What arrived together is answered by one.
        bool raiseNow = false;
        for (XcbReply<xcb_generic_event_t> event = std::move(first); event;
             event.reset(xcb_poll_for_queued_event(c))) {
            switch (event->response_type & 0x7f) {
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
                if (message->window == wakeWindow_ && message->format == stopFormat &&
                    message->data.data32[0] == stopWord)
                    return;
                break;
            }
            case XCB_MAP_NOTIFY: {
                // A window is mapped on top of its siblings.
                const xcb_window_t window =
                    reinterpret_cast<const xcb_map_notify_event_t *>(event.get())->window;
                if (!shields.contains(window)) {
                    raiseNow = true;
                    aboveShields.append(window);
                }
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                // Our own raising reports back here too; only others count,
                // and only when they now lie right above a shield or above a
                // window that does.
                const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event.get());
                if (!shields.contains(configure->window) &&
                    (shields.contains(configure->above_sibling) ||
                     aboveShields.contains(configure->above_sibling))) {
                    raiseNow = true;
                    aboveShields.append(configure->window);
                }
                break;
            }
            case XCB_CIRCULATE_NOTIFY: {
                const auto *circulate = reinterpret_cast<const xcb_circulate_notify_event_t *>(event.get());
                if (!shields.contains(circulate->window) && circulate->place == XCB_PLACE_ON_TOP) {
                    raiseNow = true;
                    aboveShields.append(circulate->window);
                }
                break;
            }
            default:
                break;
            }
        }
        if (raiseNow) {
            raise(c, shields);
            aboveShields.clear();
        }
    }
}

} // namespace platform
