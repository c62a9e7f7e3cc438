#pragma once

// The screen's pixels as another client reads them back from the root.

#include "support/XPeer.h"
#include "support/Xcb.h"

#include <QImage>
#include <QRect>

#include <cstring>

namespace xpeer {

// The pixels in rect, opaque (the server leaves the pad byte as it likes);
// a null image when the server gives fewer than asked for.
inline QImage screenImage(const XPeer &peer, const QRect &rect)
{
    xcb_connection_t *c = peer.connection();
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, peer.root(), std::int16_t(rect.x()),
                      std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
        nullptr));
    const qsizetype bytes = qsizetype(rect.width()) * rect.height() * 4;
    if (!reply || xcb_get_image_data_length(reply.get()) < bytes)
        return QImage();
    QImage image(rect.size(), QImage::Format_RGB32);
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()), size_t(bytes));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000;
    }
    return image;
}

} // namespace xpeer
