#pragma once

#include "platform/desktop.h"
#include "platform/linux/x11/X11Connection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QSocketNotifier;

namespace platform {

// Keeps the shades above every other window, on X11 and through XWayland.
// They are override-redirect, so no window manager stacks them; instead the
// root window is watched on a connection of our own, and whenever another
// top-level window is mapped, or restacked above a shade, the shown shades
// are raised again at once.
class X11ShadeLevel final : public QObject, public ShadeLevel {
    Q_OBJECT

public:
    X11ShadeLevel();
    ~X11ShadeLevel() override;

    void keepAbove(QWidget &window) override;
    // The shade is mapped, override-redirect, on Qt's X11 connection: no
    // window manager can put another window between it and the user until
    // a window is raised, which the watch answers. False when Qt draws
    // through another window system (Wayland) or the server has not mapped it.
    bool covers(const QWidget &window) const override { return isUp(window); }
    static bool isUp(const QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void mapBlack(QWidget &window);
    bool ensureConnection();
    bool ensureWatching();
    void stopWatching();
    void readEvents();
    void scheduleRaise();
    void raiseAll();
    bool isShade(xcb_window_t window) const;

    std::unique_ptr<X11Connection> connection_;
    QSocketNotifier *notifier_ = nullptr;
    // Shades currently shown; a hidden one is dropped and comes back when
    // it is shown again, a destroyed one simply disappears.
    QList<QPointer<QWidget>> shown_;
    // One raise per turn of the loop, however many windows moved.
    QTimer raiseSoon_;
    // Whether the root's window moves are reported to us now.
    bool watching_ = false;
    // Other windows seen above a shade since the shades were last raised.
    QList<xcb_window_t> aboveShades_;
};

} // namespace platform
