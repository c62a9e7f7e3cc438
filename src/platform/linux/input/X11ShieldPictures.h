#pragma once

#include "platform/input.h"

#include <xcb/xcb.h>

#include <QList>

namespace platform {

// Pictures kept by the X server as pixmaps, each place a child window of
// the shield whose background is the picture: the server fills it on every
// map and expose, and changing the picture is two requests, with no image
// sent and nothing drawn by the program.
//
// Works on the toolkit's own connection, which made the shield's window:
// requests on it reach the server after the window's creation, and the
// children go before the toolkit destroys their parent.
class X11ShieldPictures final : public ShieldPictures {
public:
    // Null when the server cannot take the program's images as they are
    // (a window that is not 24 or 32 bits deep in 32-bit pixels of the usual
    // layout, a server of the other byte order), or the window is gone.
    static std::unique_ptr<X11ShieldPictures> create(xcb_connection_t *connection, xcb_window_t window);
    ~X11ShieldPictures() override;

    int keep(const QImage &picture) override;
    void show(int place, const QPoint &at, int picture) override;

private:
    X11ShieldPictures(xcb_connection_t *connection, xcb_window_t window, std::uint8_t depth);

    struct Kept {
        xcb_pixmap_t pixmap;
        int width, height;
    };
    struct Place {
        xcb_window_t window = XCB_NONE;
        int picture = -1;
        int x = 0, y = 0;
    };

    xcb_connection_t *connection_;
    xcb_window_t window_;
    std::uint8_t depth_;
    xcb_gcontext_t gc_ = XCB_NONE;
    QList<Kept> kept_;
    QList<Place> places_;
};

} // namespace platform
