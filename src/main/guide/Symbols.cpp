#include "main/guide/Symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

// The glyphs live in a static library: its resources are linked in only when
// asked for, and the initialiser has to be named outside any namespace.
static void initGuideSymbolResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(guide);
        return true;
    }();
    (void)done;
}

namespace Symbols {

namespace {

const QString resourceDirectory = QStringLiteral(":/symbols");

QString &directory()
{
    static QString current = resourceDirectory;
    return current;
}

// Bumped whenever the directory changes, so pixmaps tinted from the old
// glyphs are never handed out again.
int &generation()
{
    static int value = 0;
    return value;
}

QString cacheKey(const QString &name, qreal pointSize, const QColor &color, qreal dpr)
{
    const QRgba64 rgba = color.rgba64();
    return QStringLiteral("quellpad-symbol/%1/%2/%3/%4/%5")
        .arg(generation())
        .arg(name)
        .arg(pointSize)
        .arg(quint64(rgba), 16, 16, QLatin1Char('0'))
        .arg(dpr);
}

} // namespace

QPixmap pixmap(const QString &name, qreal pointSize, const QColor &color, qreal dpr)
{
    initGuideSymbolResources();
    // A name is a file name in the glyph folder, nothing that leads elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || pointSize <= 0 || dpr <= 0)
        return QPixmap();
    const QString key = cacheKey(name, pointSize, color, dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    // Read here rather than handed to the renderer, which warns about a missing file.
    QFile file(directory() + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();
    QSvgRenderer renderer(file.readAll());
    const QRectF box = renderer.viewBoxF();
    if (!renderer.isValid() || box.isEmpty())
        return QPixmap();

    const QSize pixels(std::max(1, int(std::lround(pointSize * box.width() / box.height() * dpr))),
                       std::max(1, int(std::lround(pointSize * dpr))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // The glyph's own colours only mark its shape: what is drawn keeps its
        // coverage and takes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    QPixmap result = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, result);
    return result;
}

void draw(QPainter &painter, const QString &name, qreal pointSize, const QColor &color, const QPointF &centre)
{
    const QPixmap glyph = pixmap(name, pointSize, color, painter.device()->devicePixelRatioF());
    if (glyph.isNull())
        return;
    const QSizeF size = glyph.deviceIndependentSize();
    painter.drawPixmap(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), glyph,
                       QRectF(QPointF(0, 0), QSizeF(glyph.size())));
}

void setDirectory(const QString &folder)
{
    directory() = folder.isEmpty() ? resourceDirectory : folder;
    ++generation();
}

} // namespace Symbols
