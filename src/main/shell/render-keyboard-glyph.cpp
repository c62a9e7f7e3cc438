// render-keyboard-glyph: draws the tray's keyboard symbol from its SVG into
// one picture per size, while building. The program takes these finished
// pixels as they are: it neither parses SVG nor decodes an image file (which
// would load Qt's image format plugins) before its status item shows. The
// SVG stays the one source of the picture.
//
//   render-keyboard-glyph <symbol.svg> <output folder> <size>...
//
// Writes <output folder>/keyboard-<size>.rgba for each size: size × size
// pixels, rows from the top, each pixel four bytes R, G, B, A with the
// colour premultiplied by the alpha (QImage::Format_RGBA8888_Premultiplied,
// the same bytes on every machine).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fputs("usage: render-keyboard-glyph <symbol.svg> <output folder> <size>...\n", stderr);
        return 2;
    }
    QGuiApplication application(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-keyboard-glyph: %s is no SVG\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "render-keyboard-glyph: cannot make %s\n", argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            std::fprintf(stderr, "render-keyboard-glyph: %s is no size\n", argv[i]);
            return 2;
        }
        // The format a pixmap has on the raster engine, so the pixels are
        // those the program drew for itself before.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        QFile file(output.filePath(QStringLiteral("keyboard-%1.rgba").arg(size)));
        const qint64 rowBytes = qint64(size) * 4;
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int y = 0; written && y < size; ++y)
            written =
                file.write(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes) == rowBytes;
        if (!written || !file.flush()) {
            std::fprintf(stderr, "render-keyboard-glyph: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
