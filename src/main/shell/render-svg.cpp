// render-svg: draws a picture from its SVG at the sizes given, while
// building; the SVG stays the one source of the picture.
//
//   render-svg <picture.svg> <png|rgba> <output file> <size>...
//
// The output file's name has %1 where the size goes (folders are made as
// needed). png: a PNG, for the icon theme's sizes (panels, menus and
// software centres that do not read SVG, or want a picture drawn for a small
// size). rgba: size × size pixels, rows from the top, each pixel four bytes
// R, G, B, A with the colour premultiplied by the alpha
// (QImage::Format_RGBA8888_Premultiplied, the same bytes on every machine),
// which the program takes as they are: it neither parses SVG nor decodes an
// image file (which would load Qt's image format plugins) before its status
// item shows.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool writeRgba(const QImage &image, const QString &path)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QFile file(path);
    const qint64 rowBytes = qint64(pixels.width()) * 4;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int y = 0; written && y < pixels.height(); ++y)
        written = file.write(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes) == rowBytes;
    return written && file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray format = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (argc < 5 || (format != "png" && format != "rgba")) {
        std::fputs("usage: render-svg <picture.svg> <png|rgba> <output file with %1> <size>...\n", stderr);
        return 2;
    }
    QGuiApplication application(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-svg: %s is no SVG\n", argv[1]);
        return 1;
    }
    const QString pattern = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            std::fprintf(stderr, "render-svg: %s is no size\n", argv[i]);
            return 2;
        }
        const QString path = pattern.arg(size);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            std::fprintf(stderr, "render-svg: cannot make the folder of %s\n", qPrintable(path));
            return 1;
        }
        // The format a pixmap has on the raster engine, so the pixels are
        // those the program would draw for itself.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const bool written = format == "png" ? image.save(path, "PNG") : writeRgba(image, path);
        if (!written) {
            std::fprintf(stderr, "render-svg: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
