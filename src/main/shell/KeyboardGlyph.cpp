#include "main/shell/KeyboardGlyph.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

// Drawn light with a thin dark outline rather than tinted to the panel: a
// tray host is handed finished pixels (StatusNotifierItem pixmaps, an XEmbed
// window) and tells the program nothing about the colour behind them, while
// the application's own palette says nothing about the panel's. Light on
// dark panels, outlined on light ones, the glyph reads on both.
//
// The pixels are drawn from the symbol's SVG while building (see
// render-svg.cpp, which also says how they are laid out): at
// launch they are only copied into the icon.
QIcon keyboardGlyph()
{
    QIcon icon;
    for (const int size : {QUELLPAD_KEYBOARD_GLYPH_SIZES}) {
        const QByteArray bytes =
            QResource(QStringLiteral(":/shell/keyboard-%1.rgba").arg(size)).uncompressedData();
        if (bytes.size() != qsizetype(size) * size * 4)
            continue;
        const QImage pixels(reinterpret_cast<const uchar *>(bytes.constData()), size, size, size * 4,
                            QImage::Format_RGBA8888_Premultiplied);
        // Copied here, while the bytes are still there.
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}
