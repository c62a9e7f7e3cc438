#include "main/shell/KeyboardGlyph.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Drawn light with a thin dark outline rather than tinted to the panel: a
// tray host is handed finished pixels (StatusNotifierItem pixmaps, an XEmbed
// window) and tells the program nothing about the colour behind them, while
// the application's own palette says nothing about the panel's. Light on
// dark panels, outlined on light ones, the glyph reads on both.
QIcon keyboardGlyph()
{
    // The resources live in a static library: nothing else pulls them in.
    Q_INIT_RESOURCE(shell);
    QSvgRenderer renderer(QStringLiteral(":/shell/keyboard-symbolic.svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
