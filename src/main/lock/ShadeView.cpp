#include "main/lock/ShadeView.h"

#include "main/Website.h"
#include "main/lock/ExitWord.h"
#include "main/lock/ShadePane.h"
#include "main/lock/UnlockMatcher.h"
#include "platform/input.h"
#include "platform/texts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QSvgRenderer>
#include <QWindow>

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

// Where a box's picture starts, to the fraction of a pixel: the same for
// every box and every pane while neither the layout nor the device scale
// changes.
QTransform toPictureOf(const QTransform &toDevice, const QRect &pixels)
{
    return toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());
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
    // Every pixel is painted on each paint event.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ShadeView::~ShadeView()
{
    // The panes draw through this view: they go before it does.
    for (const QPointer<ShadePane> &pane : std::as_const(panes_))
        delete pane.data();
}

void ShadeView::setMatched(int matched)
{
    if (matched == matched_)
        return;
    // Only the boxes that turn lit or dim change; the rest of the screen,
    // the other boxes too, stays as it was drawn.
    const int before = std::exchange(matched_, matched);
    if (kept_ && keptBoxes_.size == layout_.size) {
        // The window system has both pictures of every box: only which one
        // shows changes.
        for (qsizetype i = std::min(before, matched);
             i < std::max(before, matched) && i < keptBoxes_.at.size(); ++i)
            kept_->show(int(keptBoxes_.firstBoxPlace + i), keptBoxes_.at.at(i),
                        i < matched ? keptBoxes_.lit.at(i) : keptBoxes_.dim.at(i));
        return;
    }
    const QRect changed = boxesChangedBetween(before, matched);
    update(changed);
    for (const QPointer<ShadePane> &pane : std::as_const(panes_))
        if (pane)
            pane->updatePart(changed);
}

QRect ShadeView::boxesChangedBetween(int matched, int otherMatched) const
{
    // Box i is lit once more than i letters are typed.
    const QList<QRectF> &boxes = layout().boxes;
    const qsizetype from = std::clamp<qsizetype>(std::min(matched, otherMatched), 0, boxes.size());
    const qsizetype to = std::clamp<qsizetype>(std::max(matched, otherMatched), 0, boxes.size());
    QRect changed;
    for (qsizetype i = from; i < to; ++i)
        changed = changed.united(boxArea(boxes.at(i)));
    return changed;
}

QRect ShadeView::letterRow() const
{
    return boxesChangedBetween(0, int(layout().boxes.size()));
}

QList<QRect> ShadeView::parts() const
{
    return layout().parts;
}

void ShadeView::paintOnlyParts(KeptPicturesSource keptPictures)
{
    keptSource_ = std::move(keptPictures);
    QWindow *window = windowHandle();
    if (!window || !updatesEnabled())
        return;
    // Qt paints a widget through an image of its window's full size; with
    // updates off it never makes one, and the panes show what is drawn.
    setUpdatesEnabled(false);
    // They are laid out once the window is on screen: measuring the texts
    // (and, the first time, loading the fonts) must not hold up its black.
    window->installEventFilter(this);
}

bool ShadeView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && !placed_ &&
        windowHandle()->isExposed())
        placePanes();
    return QWidget::eventFilter(watched, event);
}

void ShadeView::placePanes()
{
    placed_ = true;
    if (keptSource_ && showKept())
        return;
    const QList<QRect> wanted = parts();
    panes_.removeAll(nullptr);
    if (panes_.size() != wanted.size()) {
        for (const QPointer<ShadePane> &pane : std::as_const(panes_))
            delete pane.data();
        panes_.clear();
        for (const QRect &part : wanted) {
            auto *pane = new ShadePane(*this, part);
            pane->setVisible(true);
            panes_.append(pane);
        }
        return;
    }
    for (qsizetype i = 0; i < wanted.size(); ++i)
        panes_[i]->setPart(wanted[i]);
}

void ShadeView::resizeEvent(QResizeEvent *event)
{
    // Laid out again when next asked for at a new size (layout() compares),
    // by the first paint or a key: not while the shade is being put up. A
    // shade laid out while idle keeps its layout when shown.
    QWidget::resizeEvent(event);
    if (placed_)
        placePanes();
}

bool ShadeView::showKept()
{
    const qreal ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
    const Layout &shade = layout();
    if (kept_ && keptBoxes_.size == shade.size && keptBoxes_.ratio == ratio)
        return true;
    // Asked for when the window is on screen, not while its black is being
    // put up; pictures of another size go with the places that showed them.
    keptBoxes_ = {};
    kept_.reset();
    kept_ = keptSource_();
    if (!kept_ || !keepPictures(shade, ratio)) {
        // The window system keeps none: this program draws the parts.
        kept_.reset();
        keptSource_ = {};
        return false;
    }
    return true;
}

bool ShadeView::keepPictures(const Layout &shade, qreal ratio)
{
    // Drawn as the window's own paint would draw them, in its pixels: each
    // part as one picture, the boxes (over the row's part, which leaves
    // their places black) each as two.
    const QTransform toDevice = QTransform::fromScale(ratio, ratio);
    KeptBoxes boxes{shade.size, ratio, shade.parts.size(), {}, {}, {}};
    for (qsizetype place = 0; place < shade.parts.size(); ++place) {
        const QRect part = shade.parts.at(place);
        const QRect pixels = toDevice.mapRect(QRectF(part)).toAlignedRect();
        QImage image(pixels.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        image.setDevicePixelRatio(ratio);
        {
            QPainter painter(&image);
            painter.translate(-QPointF(pixels.topLeft()) / ratio);
            painter.setClipRect(part);
            draw(painter, part, false);
        }
        const int picture = kept_->keep(image);
        if (picture < 0)
            return false;
        kept_->show(int(place), pixels.topLeft(), picture);
    }
    for (qsizetype i = 0; i < shade.boxes.size(); ++i) {
        const QRect pixels = toDevice.mapRect(QRectF(boxArea(shade.boxes.at(i)))).toAlignedRect();
        const QTransform toPicture = toPictureOf(toDevice, pixels);
        const int lit = kept_->keep(drawnBoxPicture(i, true, toPicture, pixels.size()));
        const int dim = kept_->keep(drawnBoxPicture(i, false, toPicture, pixels.size()));
        if (lit < 0 || dim < 0)
            return false;
        boxes.at.append(pixels.topLeft());
        boxes.lit.append(lit);
        boxes.dim.append(dim);
        kept_->show(int(boxes.firstBoxPlace + i), pixels.topLeft(), i < matched_ ? lit : dim);
    }
    keptBoxes_ = std::move(boxes);
    return true;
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
    return {text, font, colour, origin, bounds, ink};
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

    // One part per thing drawn, so that no pane holds more black than its
    // antialiased edges; parts that would overlap become one.
    QList<QRectF> drawn{next.sparkles};
    for (const Line &text : std::as_const(next.lines))
        drawn.append(text.ink);
    QRectF row;
    for (qsizetype i = 0; i < n; ++i)
        row = row.united(next.boxes[i]).united(next.dimLetters[i].ink).united(next.litLetters[i].ink);
    drawn.append(row);
    for (const QRectF &area : std::as_const(drawn)) {
        if (area.isEmpty())
            continue;
        QRect part = area.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(bounds.toAlignedRect());
        for (qsizetype i = 0; i < next.parts.size();) {
            if (next.parts[i].intersects(part)) {
                part = part.united(next.parts.takeAt(i));
                i = 0;
            } else {
                ++i;
            }
        }
        if (!part.isEmpty())
            next.parts.append(part);
    }
    layout_ = std::move(next);
    return layout_;
}

void ShadeView::drawLine(QPainter &painter, const Line &line) const
{
    painter.setFont(line.font);
    painter.setPen(line.colour);
    painter.drawText(line.origin, line.text);
}

void ShadeView::drawSparkles(QPainter &painter)
{
    if (!sparkles->isValid())
        return;
    const QRectF target = layout_.sparkles;
    // The glyph's own colours are replaced: its shape is drawn in white at
    // half opacity. Made once for the screen's pixel ratio.
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (sparklesGlyph_.isNull() || sparklesGlyph_.devicePixelRatio() != ratio) {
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
        sparklesGlyph_ = glyph;
    }
    painter.drawImage(target, sparklesGlyph_);
}

void ShadeView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    draw(painter, event->rect());
}

void ShadeView::draw(QPainter &painter, const QRect &dirty, bool withBoxes)
{
    const Layout &shade = layout();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Only what the exposed part touches is drawn: after a key, one box,
    // whose picture (drawn on black) covers all of it.
    bool insideOneBox = false;
    for (const QRectF &box : shade.boxes)
        insideOneBox = insideOneBox || (withBoxes && boxArea(box).contains(dirty));
    const bool touchesSparkles = dirty.intersects(shade.sparkles.toAlignedRect());
    QList<const Line *> touchedLines;
    for (const Line &text : shade.lines)
        if (dirty.intersects(text.bounds.toAlignedRect().adjusted(-2, -2, 2, 2)))
            touchedLines.append(&text);
    if (!insideOneBox || touchesSparkles || !touchedLines.isEmpty())
        painter.fillRect(dirty, Qt::black);

    if (touchesSparkles)
        drawSparkles(painter);
    for (const Line *text : std::as_const(touchedLines))
        drawLine(painter, *text);
    if (!withBoxes)
        return;
    // The boxes are copied pixel for pixel: in device pixels, with nothing
    // scaled or smoothed, so that the copy is what drawing them here gives.
    const QTransform toDevice = painter.deviceTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (qsizetype i = 0; i < shade.boxes.size(); ++i) {
        const QRect area = boxArea(shade.boxes.at(i));
        if (!dirty.intersects(area))
            continue;
        const QRect pixels = toDevice.mapRect(QRectF(area)).toAlignedRect();
        const bool lit = i < matched_;
        const QPointF at = toDevice.inverted().map(QPointF(pixels.topLeft()));
        if (const QImage *picture = lastBoxPicture(i, lit, toDevice, pixels))
            painter.drawImage(at, *picture);
        else
            painter.drawImage(at, boxPicture(i, lit, toDevice, pixels));
    }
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

struct ShadeView::BoxPictures {
    // Everything a box's picture depends on, and the picture.
    struct Picture {
        QRectF box;
        bool lit;
        QString letter;
        QFont font;
        QTransform toPicture;
        QImage image;
    };
    QList<Picture> pictures;

    // Shades of sizes no longer shown leave theirs behind: beyond this many
    // the oldest go.
    static constexpr qsizetype most = 64;

    static std::shared_ptr<BoxPictures> shared()
    {
        static std::weak_ptr<BoxPictures> current;
        std::shared_ptr<BoxPictures> held = current.lock();
        if (!held) {
            held = std::make_shared<BoxPictures>();
            current = held;
        }
        return held;
    }
};

const QImage *ShadeView::lastBoxPicture(qsizetype i, bool lit, const QTransform &toDevice,
                                        const QRect &pixels) const
{
    if (ownBoxes_.size != layout_.size)
        return nullptr;
    const QList<OwnBox> &boxes = lit ? ownBoxes_.lit : ownBoxes_.dim;
    if (i >= boxes.size())
        return nullptr;
    const OwnBox &box = boxes.at(i);
    if (box.image.isNull() || box.image.size() != pixels.size() ||
        box.toPicture != toPictureOf(toDevice, pixels))
        return nullptr;
    return &box.image;
}

QImage ShadeView::boxPicture(qsizetype i, bool lit, const QTransform &toDevice, const QRect &pixels)
{
    if (ownBoxes_.size != layout_.size)
        ownBoxes_ = {layout_.size, QList<OwnBox>(layout_.boxes.size()), QList<OwnBox>(layout_.boxes.size())};
    const QImage image = sharedBoxPicture(i, lit, toDevice, pixels);
    (lit ? ownBoxes_.lit : ownBoxes_.dim)[i] = {toPictureOf(toDevice, pixels), image};
    return image;
}

QImage ShadeView::sharedBoxPicture(qsizetype i, bool lit, const QTransform &toDevice, const QRect &pixels)
{
    const QTransform toPicture = toPictureOf(toDevice, pixels);
    const QRectF &box = layout_.boxes.at(i);
    const Line &letter = (lit ? layout_.litLetters : layout_.dimLetters).at(i);
    if (!boxPictures_)
        boxPictures_ = BoxPictures::shared();
    for (const BoxPictures::Picture &picture : std::as_const(boxPictures_->pictures))
        if (picture.lit == lit && picture.box == box && picture.toPicture == toPicture &&
            picture.image.size() == pixels.size() && picture.letter == letter.text &&
            picture.font == letter.font)
            return picture.image;

    QImage image = drawnBoxPicture(i, lit, toPicture, pixels.size());
    // Marked with the scale so it is copied one pixel to one.
    image.setDevicePixelRatio(toDevice.m11());
    if (boxPictures_->pictures.size() >= BoxPictures::most)
        boxPictures_->pictures.removeFirst();
    boxPictures_->pictures.append({box, lit, letter.text, letter.font, toPicture, image});
    return image;
}

QImage ShadeView::drawnBoxPicture(qsizetype i, bool lit, const QTransform &toPicture, const QSize &size) const
{
    // Drawn on black as on the screen, moved by whole device pixels only,
    // so the copy is the same picture; antialiased curves cost far more
    // than the copy.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Painted in device pixels: the transform has the scale.
    QPainter boxPainter(&image);
    boxPainter.setRenderHint(QPainter::Antialiasing);
    boxPainter.setRenderHint(QPainter::TextAntialiasing);
    boxPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    boxPainter.setTransform(toPicture);
    drawBox(boxPainter, i, lit);
    boxPainter.end();
    return image;
}
