#include "main/lock/ShadeView.h"

#include "main/Website.h"
#include "main/lock/ExitWord.h"
#include "main/lock/UnlockMatcher.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QSvgRenderer>

// qp_lock is a static library: its resources are only linked in when asked
// for, and the resource initialiser has to be named outside any namespace.
static void initLockResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(lock);
        return true;
    }();
    (void)done;
}

namespace {

constexpr qreal boxSize = 60;
constexpr qreal boxGap = 12;
constexpr qreal boxRadius = 14;
constexpr qreal outlineWidth = 1.5;
constexpr qreal sparklesSize = 40;

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor grey(qreal white, qreal alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

} // namespace

ShadeView::ShadeView(QWidget *parent) : ShadeView(QStringLiteral(":/lock/sparkles.svg"), parent)
{
}

ShadeView::ShadeView(const QString &sparklesPath, QWidget *parent)
    : QWidget(parent), sparkles(new QSvgRenderer(this))
{
    initLockResources();
    // Read here rather than handed to the renderer, which reports a missing file.
    QFile file(sparklesPath);
    if (file.open(QIODevice::ReadOnly)) {
        sparkles->load(file.readAll());
    }
    // Every pixel is painted on each paint event.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ShadeView::~ShadeView() = default;

void ShadeView::setMatched(int matched)
{
    if (matched == matched_) {
        return;
    }
    matched_ = matched;
    update();
}

void ShadeView::drawText(QPainter &painter, const QString &text, const QFont &font, qreal white,
                         std::optional<qreal> alpha, const QPointF &point) const
{
    const QColor colour = alpha ? grey(white, *alpha) : grey(1, white);
    const QFontMetricsF metrics(font, this);
    const qreal w = metrics.horizontalAdvance(text);
    const qreal h = metrics.height();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(point.x() - w / 2, point.y() - h / 2 + metrics.ascent()), text);
}

void ShadeView::drawSparkles(QPainter &painter, const QPointF &centre) const
{
    if (!sparkles->isValid()) {
        return;
    }
    QSizeF size = sparkles->defaultSize();
    size.scale(sparklesSize, sparklesSize, Qt::KeepAspectRatio);
    const QRectF target(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                        size.height());

    // The glyph's own colours are replaced: its shape is drawn in white at half opacity.
    const qreal ratio = painter.device()->devicePixelRatioF();
    QImage glyph((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    {
        QPainter glyphPainter(&glyph);
        glyphPainter.setRenderHint(QPainter::Antialiasing);
        sparkles->render(&glyphPainter, QRectF(QPointF(0, 0), size));
        glyphPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        glyphPainter.fillRect(QRectF(QPointF(0, 0), size), grey(1, 0.5));
    }
    painter.drawImage(target, glyph);
}

void ShadeView::paintEvent(QPaintEvent *)
{
    // Laid out around the centre; y grows downwards, so "above the centre" is cy - d.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF bounds = rect();
    const qreal cx = bounds.center().x();
    const qreal cy = bounds.center().y();
    painter.fillRect(bounds, Qt::black);

    drawSparkles(painter, QPointF(cx, cy - 130));

    drawText(painter, QStringLiteral("Quellpad"), systemFont(34, QFont::DemiBold), 0.85, std::nullopt,
             QPointF(cx, cy - 72));
    drawText(painter, QStringLiteral("Your keyboard and trackpad are locked. Wipe away."),
             systemFont(17, QFont::Normal), 0.45, std::nullopt, QPointF(cx, cy - 34));

    const QStringList word = userPerceivedCharacters(exitWord().toUpper());
    const qsizetype n = word.size();
    const qreal rowLeft = cx - (boxSize * n + boxGap * (n - 1)) / 2;
    const qreal boxTop = cy + 10;
    const QFont letterFont = systemFont(24, QFont::DemiBold);
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF box(rowLeft + (boxSize + boxGap) * i, boxTop, boxSize, boxSize);
        if (i < matched_) {
            QPainterPath path;
            path.addRoundedRect(box, boxRadius, boxRadius);
            painter.fillPath(path, grey(1, 0.9));
            drawText(painter, word[i], letterFont, 0, 1, box.center());
        } else {
            const qreal inset = outlineWidth / 2;
            QPainterPath path;
            path.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), boxRadius, boxRadius);
            painter.strokePath(path, QPen(grey(1, 0.22), outlineWidth));
            drawText(painter, word[i], letterFont, 0.55, std::nullopt, box.center());
        }
    }

    drawText(painter, QStringLiteral("Type “") + exitWord() + QStringLiteral("” to unlock"),
             systemFont(14, QFont::Normal), 0.35, std::nullopt, QPointF(cx, cy + 104));
    drawText(painter, website() + QStringLiteral("  ·  by Tarnwick Technologies"),
             systemFont(13, QFont::Medium), 0.30, std::nullopt, QPointF(cx, bounds.bottom() - 44));
}
