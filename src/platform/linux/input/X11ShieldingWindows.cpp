#include "platform/linux/input/X11ShieldingWindows.h"

#include "platform/linux/input/X11ShieldPictures.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/x11/XcbReply.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace platform {

X11ShieldingWindows::X11ShieldingWindows()
{
    raiseSoon_.setSingleShot(true);
    raiseSoon_.setInterval(0);
    connect(&raiseSoon_, &QTimer::timeout, this, &X11ShieldingWindows::raiseAll);
}

X11ShieldingWindows::~X11ShieldingWindows() = default;

void X11ShieldingWindows::add(QWidget &window)
{
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                          Qt::WindowStaysOnTopHint);
    window.removeEventFilter(this);
    window.installEventFilter(this);
    // Opening the watching connection costs more than all else a shield's
    // first showing does, so it is ready before one is shown; it selects
    // nothing until then, so it wakes no one.
    ensureRaiser();
    if (window.isVisible() && !shown_.contains(&window)) {
        shown_.append(&window);
        scheduleRaise();
    }
}

std::unique_ptr<ShieldPictures> X11ShieldingWindows::pictures(QWidget &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.internalWinId())
        return nullptr;
    return X11ShieldPictures::create(x11->connection(), xcb_window_t(window.internalWinId()));
}

bool X11ShieldingWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowWindowRequest) {
        // Announced before it is shown: mapped black now, so that a row of
        // shields is all up before Qt's showing of the first, which waits on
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
            scheduleRaise();
        } else if (shown_.isEmpty() && raiser_) {
            // With no shield shown the root's window moves are no longer
            // watched; the connection stays for the next start.
            raiser_->setShields({});
        }
    }
    return QObject::eventFilter(watched, event);
}

void X11ShieldingWindows::mapBlack(QWidget &window)
{
    // Qt's windows have no background of their own, so between the map and
    // Qt's first paint the screen would show through. With a black
    // background pixel the server fills the shield the moment it maps, and
    // goes on filling whatever part of it Qt never paints.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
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
    // showing: the server fills the shield while Qt sets the window's
    // properties and waits on its replies, where it would otherwise fill
    // it only after all that. An override-redirect window needs none of
    // them before its map, and Qt's own map of it then changes nothing.
    xcb_map_window(c, id);
    xcb_flush(c);
}

bool X11ShieldingWindows::ensureRaiser()
{
    if (!raiser_)
        raiser_ = std::make_unique<X11ShieldRaiser>();
    return raiser_->isUsable();
}

void X11ShieldingWindows::scheduleRaise()
{
    raiseSoon_.start();
}

void X11ShieldingWindows::raiseAll()
{
    shown_.removeIf([](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
    if (!ensureRaiser())
        return;
    QList<xcb_window_t> shields;
    for (const QPointer<QWidget> &w : std::as_const(shown_))
        if (const WId id = w->internalWinId())
            shields.append(xcb_window_t(id));
    raiser_->setShields(shields);
}

} // namespace platform
