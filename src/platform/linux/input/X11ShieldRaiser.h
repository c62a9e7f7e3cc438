#pragma once

#include "platform/linux/x11/X11Connection.h"

#include <QList>

#include <mutex>
#include <thread>

namespace platform {

// Raises the shields again the moment another top-level window is mapped,
// or restacked above one of them, on a connection and a thread of its own:
// a window that keeps raising itself is answered while the program's event
// loop is busy or asleep, without waiting for it to turn. The thread sleeps
// in the server's event queue, so it wakes for the root's window moves
// alone, and only while they are watched.
class X11ShieldRaiser final {
public:
    X11ShieldRaiser();
    // Stops and joins the thread.
    ~X11ShieldRaiser();
    X11ShieldRaiser(const X11ShieldRaiser &) = delete;
    X11ShieldRaiser &operator=(const X11ShieldRaiser &) = delete;

    bool isUsable() const;
    // The shields shown now, bottom first; raised right away when there are
    // any. The root's window moves are watched exactly while there are.
    void setShields(const QList<xcb_window_t> &shields);

private:
    void run();
    void raise(xcb_connection_t *c, const QList<xcb_window_t> &shields);
    void watchRoot(bool watch);

    X11Connection connection_;
    // Where the thread is told to stop: an unmapped window of this
    // connection, which only it hears of.
    xcb_window_t wakeWindow_ = XCB_NONE;
    std::mutex mutex_;
    QList<xcb_window_t> shields_;
    bool watching_ = false;
    std::thread thread_;
};

} // namespace platform
