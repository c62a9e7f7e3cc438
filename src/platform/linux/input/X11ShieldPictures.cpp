/*
 * Uploads images to the X server once and then shows them by number, so a later change of picture
 * sends no pixels. The create step checks that the server stores pixels as the program does, since
 * nothing here converts byte order or colour masks. After that, keep turns an image into a pixmap
 * and returns its index, and show ties that index to a numbered place, making the place's child
 * window at first use. Both lists only grow, so an index stays valid until the destructor frees
 * everything.
 */
#include "platform/linux/input/X11ShieldPictures.h"

#include "platform/linux/x11/XcbReply.h"

#include <QImage>
#include <QPoint>
#include <QSysInfo>

#include <algorithm>

namespace platform {

namespace {

// Whether the server reads a 32-bit pixel the way this machine stores one.
bool sameByteOrder(const xcb_setup_t *setup)
{
    const bool serverLittle = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    return serverLittle == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
}

// A depth does not settle the storage: 24-bit colour may be packed in three bytes per pixel. Only
// 32 bits with 32-bit row padding makes a row exactly width * 4 bytes, as keep assumes. A depth
// the server does not list gives false.
bool thirtyTwoBitPixels(const xcb_setup_t *setup, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    return false;
}

// Red, green and blue in the bytes a QImage of RGB32 keeps them in.
bool usualColours(const xcb_setup_t *setup, xcb_visualid_t visual)
{
    // Visuals are nested under depths under screens, so all three levels are walked until the id
    // turns up; an unknown id counts as unusable.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == visual)
                    return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                           visuals.data->blue_mask == 0xff;
    return false;
}

} // namespace

std::unique_ptr<X11ShieldPictures> X11ShieldPictures::create(xcb_connection_t *c, xcb_window_t window)
{
    if (!c || !window || xcb_connection_has_error(c))
        return nullptr;
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two. A window that no longer exists yields a null reply.
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    if (!geometry || !attributes)
        return nullptr;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const std::uint8_t depth = geometry->depth;
    if ((depth != 24 && depth != 32) || !sameByteOrder(setup) || !thirtyTwoBitPixels(setup, depth) ||
        !usualColours(setup, attributes->visual))
        return nullptr;
    return std::unique_ptr<X11ShieldPictures>(new X11ShieldPictures(c, window, depth));
}

X11ShieldPictures::X11ShieldPictures(xcb_connection_t *c, xcb_window_t window, std::uint8_t depth)
    : connection_(c), window_(window), depth_(depth)
{
}

X11ShieldPictures::~X11ShieldPictures()
{
    if (xcb_connection_has_error(connection_))
        return;
    // A place can be without a window: showing place 3 first also creates the empty places 0 to 2.
    for (const Place &place : std::as_const(places_))
        if (place.window != XCB_NONE)
            xcb_destroy_window(connection_, place.window);
    for (const Kept &kept : std::as_const(kept_))
        xcb_free_pixmap(connection_, kept.pixmap);
    if (gc_ != XCB_NONE)
        xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

int X11ShieldPictures::keep(const QImage &picture)
{
    // The strip's top row travels as a signed 16-bit number, so 32767 is the largest size
    // accepted.
    if (picture.isNull() || picture.width() > 0x7fff || picture.height() > 0x7fff ||
        xcb_connection_has_error(connection_))
        return -1;
    // Opaque 32-bit pixels are what the window's pixmaps hold, byte for byte.
    const QImage image =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32_Premultiplied
            ? picture
            : picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    const std::size_t rowBytes = std::size_t(width) * 4;
    // One request may carry only so much: a large picture goes in strips.
    const std::size_t most = std::size_t(xcb_get_maximum_request_length(connection_)) * 4;
    const std::size_t header = sizeof(xcb_put_image_request_t);
    // At least one row must fit beside the header. Otherwise the unsigned subtraction below could
    // wrap, or a strip of zero rows would keep the loop from ever advancing.
    if (most <= header + rowBytes)
        return -1;
    // For example, with 262140 bytes per request, a 24-byte header and a 1920 x 1080 picture, a
    // row takes 7680 bytes, so 34 rows fit: 31 full strips and a last one of 26 rows.
    const int rowsPerRequest = int(std::min<std::size_t>((most - header) / rowBytes, std::size_t(height)));

    // One graphics context serves every picture, because it only fits drawables of the window's
    // own depth and all the pixmaps have that depth.
    if (gc_ == XCB_NONE) {
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, depth_, pixmap, window_, std::uint16_t(width), std::uint16_t(height));
    for (int top = 0; top < height; top += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, height - top);
        // QImage rows of 32-bit pixels have no padding beyond the pixels.
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, std::uint16_t(width),
                      std::uint16_t(rows), 0, std::int16_t(top), 0, depth_, std::uint32_t(rowBytes * rows),
                      image.constScanLine(top));
    }
    // Nothing is flushed here; the flush in show pushes out whatever is still queued.
    kept_.append({pixmap, width, height});
    return int(kept_.size() - 1);
}

void X11ShieldPictures::show(int place, const QPoint &at, int picture)
{
    if (place < 0 || picture < 0 || picture >= kept_.size() || xcb_connection_has_error(connection_))
        return;
    if (place >= places_.size())
        places_.resize(place + 1);
    // Taken only after the resize, which may move the elements.
    Place &shown = places_[place];
    const Kept &kept = kept_.at(picture);
    if (shown.window == XCB_NONE) {
        shown.window = xcb_generate_id(connection_);
        const std::uint32_t background = kept.pixmap;
        // No events selected and no cursor of its own: the shield's cursor
        // and its input handling stay what they are.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, shown.window, window_, std::int16_t(at.x()),
                          std::int16_t(at.y()), std::uint16_t(kept.width), std::uint16_t(kept.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP,
                          &background);
        xcb_map_window(connection_, shown.window);
    } else {
        // A place that has a window also has a valid picture index, since both are set in the same
        // call.
        const Kept &before = kept_.at(shown.picture);
        if (shown.x != at.x() || shown.y != at.y() || before.width != kept.width ||
            before.height != kept.height) {
            // The values must follow the order of the mask bits: x, y, width, height. Going
            // through a signed 32-bit type keeps a negative position intact, so -5 is sent as
            // 0xfffffffb.
            const std::uint32_t geometry[] = {std::uint32_t(std::int32_t(at.x())),
                                              std::uint32_t(std::int32_t(at.y())), std::uint32_t(kept.width),
                                              std::uint32_t(kept.height)};
            xcb_configure_window(connection_, shown.window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 geometry);
        }
        // A mere move skips this part, as the window keeps its background. In the clear below, a
        // zero width and height mean up to the window's edges.
        if (shown.picture != picture) {
            const std::uint32_t background = kept.pixmap;
            xcb_change_window_attributes(connection_, shown.window, XCB_CW_BACK_PIXMAP, &background);
            // A new background shows only where the window is drawn again.
            xcb_clear_area(connection_, 0, shown.window, 0, 0, 0, 0);
        }
    }
    // The next call compares against these values to decide which requests it can leave out.
    shown.picture = picture;
    shown.x = at.x();
    shown.y = at.y();
    xcb_flush(connection_);
}

} // namespace platform
