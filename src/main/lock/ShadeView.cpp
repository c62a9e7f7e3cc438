#include "main/lock/ShadeView.h"

#include "main/Website.h"
#include "main/lock/UnlockMatcher.h"
#include "platform/texts.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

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
    if (file.open(QIODevice::ReadOnly))
        sparkles->load(file.readAll());
    // Every pixel of the region asked for is painted on each paint event.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ShadeView::~ShadeView() = default;

void ShadeView::setMatched(int matched)
{
    if (matched == matched_)
        return;
    // Only the boxes that turn lit or dim change; the rest of the screen,
    // the other boxes too, stays as it was drawn. Box i is lit once more
    // than i letters are typed.
    const int before = std::exchange(matched_, matched);
    const QList<QRectF> &boxes = layout().boxes;
    const qsizetype from = std::clamp<qsizetype>(std::min(before, matched), 0, boxes.size());
    const qsizetype to = std::clamp<qsizetype>(std::max(before, matched), 0, boxes.size());
    for (qsizetype i = from; i < to; ++i)
        update(boxArea(boxes.at(i)));
}

ShadeView::Line ShadeView::line(const QString &text, const QFont &font, const QColor &colour,
                                const QPointF &centre) const
{
    const QFontMetricsF metrics(font, this);
    const qreal w = metrics.horizontalAdvance(text);
    const qreal h = metrics.height();
    const QRectF bounds(centre.x() - w / 2, centre.y() - h / 2, w, h);
    const QPointF origin(bounds.left(), bounds.top() + metrics.ascent());
    // Glyphs may reach past their advance (side bearings), and beyond the
    // font's height (accents); antialiasing adds a pixel around.
    const QRectF ink = bounds.united(metrics.boundingRect(text).translated(origin)).adjusted(-1, -1, 1, 1);
    return {text, font, colour, origin, ink};
}

const ShadeView::Layout &ShadeView::layout() const
{
    if (layout_.size == size() && layout_.size.isValid())
        return layout_;
    // Laid out around the centre; y grows downwards, so "above the centre" is cy - d.
    Layout next;
    next.size = size();
    const QRectF bounds = rect();
    const qreal cx = bounds.center().x();
    const qreal cy = bounds.center().y();

    QSizeF glyph = sparkles->isValid() ? sparkles->defaultSize() : QSizeF();
    glyph.scale(sparklesSize, sparklesSize, Qt::KeepAspectRatio);
    next.sparkles =
        QRectF(cx - glyph.width() / 2, cy - 130 - glyph.height() / 2, glyph.width(), glyph.height());

    next.lines = {
        line(QStringLiteral("Quellpad"), systemFont(34, QFont::DemiBold), grey(1, 0.85),
             QPointF(cx, cy - 72)),
        line(platform::systemTexts().shadeLockedLine, systemFont(17, QFont::Normal), grey(1, 0.45),
             QPointF(cx, cy - 34)),
        line(QStringLiteral("Type “") + exitWord() + QStringLiteral("” to unlock"),
             systemFont(14, QFont::Normal), grey(1, 0.35), QPointF(cx, cy + 104)),
        line(website() + QStringLiteral("  ·  by Tarnwick Technologies"), systemFont(13, QFont::Medium),
             grey(1, 0.30), QPointF(cx, bounds.bottom() - 44)),
    };

    const QStringList word = userPerceivedCharacters(exitWord().toUpper());
    const qsizetype n = word.size();
    const qreal rowLeft = cx - (boxSize * n + boxGap * (n - 1)) / 2;
    const qreal boxTop = cy + 10;
    const QFont letterFont = systemFont(24, QFont::DemiBold);
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF box(rowLeft + (boxSize + boxGap) * i, boxTop, boxSize, boxSize);
        next.boxes.append(box);
        next.litLetters.append(line(word[i], letterFont, grey(0, 1), box.center()));
        next.dimLetters.append(line(word[i], letterFont, grey(1, 0.55), box.center()));
    }
    layout_ = std::move(next);
    return layout_;
}

void ShadeView::drawLine(QPainter &painter, const Line &line)
{
    painter.setFont(line.font);
    painter.setPen(line.colour);
    painter.drawText(line.origin, line.text);
}

void ShadeView::drawSparkles(QPainter &painter, const QRectF &target) const
{
    if (!sparkles->isValid())
        return;
    // The glyph's own colours are replaced: its shape is drawn in white at
    // half opacity, through an image of its size in the screen's pixels.
    const qreal ratio = painter.device()->devicePixelRatioF();
    QImage glyph((target.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    {
        QPainter glyphPainter(&glyph);
        glyphPainter.setRenderHint(QPainter::Antialiasing);
        sparkles->render(&glyphPainter, QRectF(QPointF(0, 0), target.size()));
        glyphPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        glyphPainter.fillRect(QRectF(QPointF(0, 0), target.size()), grey(1, 0.5));
    }
    painter.drawImage(target, glyph);
}

void ShadeView::paintEvent(QPaintEvent *event)
{
    const Layout &shade = layout();
    // Qt clips the painter to the region asked for; what lies wholly
    // outside it (all but a box or two after a key) is not drawn at all.
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(dirty, Qt::black);

    if (dirty.intersects(shade.sparkles.toAlignedRect().adjusted(-1, -1, 1, 1)))
        drawSparkles(painter, shade.sparkles);
    for (const Line &text : shade.lines)
        if (dirty.intersects(text.ink.toAlignedRect()))
            drawLine(painter, text);
    for (qsizetype i = 0; i < shade.boxes.size(); ++i)
        if (dirty.intersects(boxArea(shade.boxes.at(i))))
            drawBox(painter, i, i < matched_);
}

QRect ShadeView::boxArea(const QRectF &box)
{
    // A pixel around for the antialiased edges, and one more.
    return box.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void ShadeView::drawBox(QPainter &painter, qsizetype i, bool lit) const
{
    const QRectF &box = layout_.boxes.at(i);
    if (lit) {
        QPainterPath path;
        path.addRoundedRect(box, boxRadius, boxRadius);
        painter.fillPath(path, grey(1, 0.9));
        drawLine(painter, layout_.litLetters.at(i));
    } else {
        const qreal inset = outlineWidth / 2;
        QPainterPath path;
        path.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), boxRadius, boxRadius);
        painter.strokePath(path, QPen(grey(1, 0.22), outlineWidth));
        drawLine(painter, layout_.dimLetters.at(i));
    }
}
