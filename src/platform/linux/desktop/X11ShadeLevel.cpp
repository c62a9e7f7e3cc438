#include "platform/linux/desktop/X11ShadeLevel.h"

#include "platform/linux/x11/ToolkitConnection.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/x11/XcbReply.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace platform {

X11ShadeLevel::X11ShadeLevel()
{
    raiseSoon_.setSingleShot(true);
    raiseSoon_.setInterval(0);
    connect(&raiseSoon_, &QTimer::timeout, this, &X11ShadeLevel::raiseAll);
}

X11ShadeLevel::~X11ShadeLevel()
{
    delete notifier_;
}

void X11ShadeLevel::keepAbove(QWidget &window)
{
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                          Qt::WindowStaysOnTopHint);
    // Where the pointer is over a shade the X server sets the cursor: a
    // blank one shows nothing there, also where the compositor draws the
    // cursor (XWayland) and hiding it through XFixes does not reach it.
    window.setCursor(Qt::BlankCursor);
    window.removeEventFilter(this);
    window.installEventFilter(this);
    // Opening the watching connection costs more than all else a shade's
    // first showing does, so it is ready before one is shown; it selects
    // nothing until then, so it wakes no one.
    ensureConnection();
    if (window.isVisible() && !shown_.contains(&window)) {
        shown_.append(&window);
        scheduleRaise();
    }
}

bool X11ShadeLevel::isUp(const QWidget &window)
{
    xcb_connection_t *c = toolkitConnection();
    if (!c || !window.internalWinId() || !window.isVisible())
        return false;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window.internalWinId())), nullptr));
    return attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11ShadeLevel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowWindowRequest) {
        // Announced before it is shown: mapped black now, so that a row of
        // shades is all up before Qt's showing of the first, which waits on
        // the server, has begun. Qt itself does nothing with the request
        // for a hidden widget.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && !widget->isVisible())
            mapBlack(*widget);
    } else if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        auto *widget = qobject_cast<QWidget *>(watched);
        shown_.removeIf([widget](const QPointer<QWidget> &w) { return !w || w == widget; });
        if (widget && event->type() == QEvent::Show) {
            mapBlack(*widget);
            shown_.append(widget);
            ensureWatching();
            scheduleRaise();
        } else if (shown_.isEmpty()) {
            stopWatching();
        }
    }
    return QObject::eventFilter(watched, event);
}

void X11ShadeLevel::stopWatching()
{
    // With no shade shown nothing needs raising: the server stops reporting
    // every other window's moves. The connection stays, since opening one
    // costs the next start of cleaning more than everything else it does.
    if (!connection_ || !watching_)
        return;
    watching_ = false;
    const std::uint32_t none = 0;
    xcb_change_window_attributes(connection_->get(), connection_->root(), XCB_CW_EVENT_MASK, &none);
    xcb_flush(connection_->get());
}

void X11ShadeLevel::mapBlack(QWidget &window)
{
    // Qt's windows have no background of their own, so between the map and
    // Qt's first paint the screen would show through. With a black
    // background pixel the server fills the shade the moment it maps, and
    // whatever of it is uncovered later, before Qt's paint reaches it.
    xcb_connection_t *c = toolkitConnection();
    if (!c || !window.internalWinId())
        return;
    // A hidden widget's geometry reaches its native window only as Qt shows
    // it: until then the window has the size and place it was created with,
    // and the black would cover the wrong part of the screen.
    if (QWindow *handle = window.windowHandle(); handle && !window.isVisible())
        handle->setGeometry(window.geometry());
    const auto id = xcb_window_t(window.internalWinId());
    const xcb_screen_t *screen = displayScreen(c);
    const std::uint32_t black = screen ? screen->black_pixel : 0;
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &black);
    // Mapped here, as the show begins, rather than at the end of Qt's own
    // showing: the server fills the shade while Qt sets the window's
    // properties and waits on its replies, where it would otherwise fill
    // it only after all that. An override-redirect window needs none of
    // them before its map, and Qt's own map of it then changes nothing.
    xcb_map_window(c, id);
    xcb_flush(c);
}

bool X11ShadeLevel::ensureConnection()
{
    if (!connection_) {
        connection_ = std::make_unique<X11Connection>();
        if (connection_->isUsable()) {
            notifier_ =
                new QSocketNotifier(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &X11ShadeLevel::readEvents);
        }
    }
    return connection_->isUsable();
}

bool X11ShadeLevel::ensureWatching()
{
    if (!ensureConnection())
        return false;
    if (!watching_) {
        watching_ = true;
        // Other clients may select SubstructureNotify on the root as well;
        // only the redirect is exclusive.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_->get(), connection_->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_->get());
    }
    return true;
}

bool X11ShadeLevel::isShade(xcb_window_t window) const
{
    for (const QPointer<QWidget> &w : shown_)
        if (w && w->internalWinId() == window)
            return true;
    return false;
}

void X11ShadeLevel::readEvents()
{
    if (!connection_)
        return;
    xcb_connection_t *c = connection_->get();
    // Raised only when something is above a shade now, and in this very
    // turn: a window that keeps raising itself must not win the time a
    // deferred raise would leave it.
    bool raise = false;
    while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> event(raw);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            // A window is mapped on top of its siblings.
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(raw)->window;
            if (!isShade(window)) {
                raise = true;
                aboveShades_.append(window);
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            // Our own raising reports back here too; only others count, and
            // only when they now lie right above a shade or above a window
            // that does.
            const auto *configure = reinterpret_cast<xcb_configure_notify_event_t *>(raw);
            if (!isShade(configure->window) &&
                (isShade(configure->above_sibling) || aboveShades_.contains(configure->above_sibling))) {
                raise = true;
                aboveShades_.append(configure->window);
            }
            break;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto *circulate = reinterpret_cast<xcb_circulate_notify_event_t *>(raw);
            if (!isShade(circulate->window) && circulate->place == XCB_PLACE_ON_TOP) {
                raise = true;
                aboveShades_.append(circulate->window);
            }
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(c)) {
        notifier_->setEnabled(false);
        return;
    }
    if (raise)
        raiseAll();
}

void X11ShadeLevel::scheduleRaise()
{
    raiseSoon_.start();
}

void X11ShadeLevel::raiseAll()
{
    aboveShades_.clear();
    shown_.removeIf([](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
    if (shown_.isEmpty() || !ensureWatching())
        return;
    xcb_connection_t *c = connection_->get();
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (const QPointer<QWidget> &w : shown_)
        if (const WId id = w->internalWinId())
            xcb_configure_window(c, static_cast<xcb_window_t>(id), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

} // namespace platform
