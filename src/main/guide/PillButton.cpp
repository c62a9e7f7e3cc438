#include "main/guide/PillButton.h"

#include "main/guide/Brand.h"
#include "main/guide/Symbols.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int buttonHeight = 48;
// The shape keeps this much clear of the bounds on every side.
constexpr qreal shapeInset = 1;
constexpr qreal cornerRadius = 13;
constexpr qreal titleSize = 15;
constexpr qreal iconSide = 20;
constexpr qreal iconGap = 10;
constexpr qreal veilAlpha = 0.45;
constexpr qreal shadowAlpha = 0.35;
constexpr qreal shadowBlurRadius = 10;
// Downward on screen.
constexpr qreal shadowOffset = 3;
// The blur is a Gaussian whose standard deviation is half the blur radius;
// three deviations out, nothing visible is left.
constexpr qreal shadowSigma = shadowBlurRadius / 2;
constexpr int shadowSpread = 15;
// Room left and right of the title and glyph: at rest, and at the least.
constexpr qreal restingPadding = 24;
constexpr qreal leastPadding = 14;

QFont titleFont()
{
    return Brand::systemFont(titleSize, QFont::DemiBold);
}

QRectF shapeRect(const QRectF &bounds)
{
    return bounds.adjusted(shapeInset, shapeInset, -shapeInset, -shapeInset);
}

QPainterPath shapePath(const QRectF &bounds)
{
    QPainterPath path;
    path.addRoundedRect(shapeRect(bounds), cornerRadius, cornerRadius);
    return path;
}

// Each component fraction of the way from a toward b.
QColor blend(const QColor &a, const QColor &b, float fraction)
{
    const auto mix = [fraction](float x, float y) {
        return x * (1 - fraction) + y * fraction;
    };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// The primary gradient's starting and ending colours; pressed wins over hovering.
std::pair<QColor, QColor> gradientEnds(bool pressed, bool hovering)
{
    if (pressed)
        return {Brand::blue(), Brand::blueDeep()};
    if (hovering)
        return {Brand::blueBright(), Brand::blue()};
    return {blend(Brand::blueBright(), Brand::blue(), 0.35f), Brand::blue()};
}

QRectF shadowTarget(const QRectF &bounds)
{
    return shapeRect(bounds)
        .translated(0, shadowOffset)
        .adjusted(-shadowSpread, -shadowSpread, shadowSpread, shadowSpread);
}

// One pass of a Gaussian blur along rows (step 1) or columns (step width) of
// a coverage buffer; outside the buffer counts as empty.
void blurPass(const std::vector<float> &from, std::vector<float> &to, int width, int height, bool alongRows,
              const std::vector<float> &kernel)
{
    const int radius = int(kernel.size() / 2);
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    const int step = alongRows ? 1 : width;
    for (int line = 0; line < lines; ++line) {
        const int start = alongRows ? line * width : line;
        for (int i = 0; i < length; ++i) {
            float sum = 0;
            const int first = std::max(0, i - radius);
            const int last = std::min(length - 1, i + radius);
            for (int j = first; j <= last; ++j)
                sum += kernel[j - i + radius] * from[start + j * step];
            to[start + i * step] = sum;
        }
    }
}

// The shape's coverage, blurred, in colour: an image of target's size at dpr.
QImage makeShadow(const QRectF &bounds, const QRectF &target, qreal dpr, const QColor &colour)
{
    const QSize pixels = (target.size() * dpr).toSize();
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        painter.translate(-target.topLeft() + QPointF(0, shadowOffset));
        painter.fillPath(shapePath(bounds), Qt::black);
    }

    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<float> coverage(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x)
            coverage[std::size_t(y) * width + x] = qAlpha(row[x]) / 255.0f;
    }
    const qreal sigma = shadowSigma * dpr;
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    float total = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += kernel[i + radius];
    }
    for (float &weight : kernel)
        weight /= total;
    std::vector<float> across(coverage.size());
    blurPass(coverage, across, width, height, true, kernel);
    blurPass(across, coverage, width, height, false, kernel);

    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    const float red = colour.redF(), green = colour.greenF(), blue = colour.blueF();
    const float alpha = colour.alphaF();
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(coverage[std::size_t(y) * width + x], 0.0f, 1.0f) * alpha;
            row[x] = qRgba(int(std::lround(red * a * 255)), int(std::lround(green * a * 255)),
                           int(std::lround(blue * a * 255)), int(std::lround(a * 255)));
        }
    }
    // Nothing of the shadow lies under the shape itself, so it never tints
    // the button, whatever the stacking order of the two.
    {
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.scale(dpr, dpr);
        painter.translate(-target.topLeft());
        painter.fillPath(shapePath(bounds), Qt::black);
    }
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

} // namespace

// The primary button's shadow falls below the button, outside its bounds:
// the layout places the button by its 48-point shape, and the shadow lies on
// whatever is around it, as a shadow does. A widget paints only inside its
// own rectangle, so the shadow is a sibling of the button's, just beneath
// it, that follows its geometry and visibility and takes no input.
class PillButton::Shadow final : public QWidget {
public:
    Shadow(PillButton *button, QWidget *parent) : QWidget(parent), button_(button)
    {
        setObjectName(QStringLiteral("pill shadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A disabled button casts no shadow.
        if (!button_ || !button_->isEnabled())
            return;
        QPainter painter(this);
        QRectF target;
        const QImage &image = button_->shadowImage(painter.device()->devicePixelRatioF(), &target);
        painter.drawImage(target.translated(button_->pos() - pos()), image);
    }

private:
    QPointer<PillButton> button_;
};

PillButton::PillButton(const QString &title, Style style, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), style_(style), symbol_(symbol)
{
    setText(title);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    placeShadow();
    connect(static_cast<BrandNotifier *>(Brand::notifier()), &BrandNotifier::changed, this,
            qOverload<>(&QWidget::update));
}

PillButton::~PillButton()
{
    delete shadow_;
    if (overridingCursor_)
        QGuiApplication::restoreOverrideCursor();
}

PillButton::Style PillButton::style() const
{
    return style_;
}

bool PillButton::hovering() const
{
    return hovering_;
}

QString PillButton::symbol() const
{
    return symbol_;
}

QPixmap PillButton::icon(const QColor &tint, qreal dpr) const
{
    if (symbol_.isEmpty())
        return QPixmap();
    return Symbols::pixmap(symbol_, iconSide, tint, dpr);
}

PillButton::Placement PillButton::placement() const
{
    const QFontMetricsF metrics(titleFont(), this);
    const qreal tw = metrics.horizontalAdvance(text());
    const qreal th = metrics.height();
    // A glyph that does not load is left out, and so is its room.
    const bool withIcon = !icon(Qt::black, 1).isNull();
    const qreal side = withIcon ? iconSide : 0;
    const qreal gap = withIcon ? iconGap : 0;
    const QPointF middle = QRectF(rect()).center();

    Placement placed;
    qreal x = middle.x() - (tw + side + gap) / 2;
    if (withIcon) {
        placed.icon = QRectF(x, middle.y() - iconSide / 2, iconSide, iconSide);
        x += iconSide + iconGap;
    }
    placed.title = QPointF(x, middle.y() - th / 2);
    return placed;
}

qreal PillButton::contentWidth() const
{
    const bool withIcon = !icon(Qt::black, 1).isNull();
    return QFontMetricsF(titleFont(), this).horizontalAdvance(text()) + (withIcon ? iconSide + iconGap : 0);
}

QSize PillButton::sizeHint() const
{
    return QSize(int(std::ceil(contentWidth() + 2 * restingPadding)), buttonHeight);
}

QSize PillButton::minimumSizeHint() const
{
    return QSize(int(std::ceil(contentWidth() + 2 * leastPadding)), buttonHeight);
}

const QImage &PillButton::shadowImage(qreal dpr, QRectF *target)
{
    const QRectF bounds = rect();
    *target = shadowTarget(bounds);
    if (shadowImage_.isNull() || shadowImageSize_ != size() || shadowImage_.devicePixelRatio() != dpr) {
        QColor colour = Brand::blue();
        colour.setAlphaF(float(shadowAlpha));
        shadowImage_ = makeShadow(bounds, *target, dpr, colour);
        shadowImageSize_ = size();
    }
    return shadowImage_;
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF bounds = rect();
    const QPainterPath shape = shapePath(bounds);
    const bool pressed = isDown();

    QColor titleColour;
    if (style_ == Style::outline) {
        painter.fillPath(shape, pressed || hovering_ ? Brand::outlineHover(this) : Brand::outlineFill(this));
        painter.strokePath(shape, QPen(Brand::outline(this), 1));
        titleColour = Brand::ink(this);
    } else {
        // The shadow is already down (see Shadow). The gradient is fixed to the
        // button's own y axis, which in Qt grows downward: the starting colour
        // lies along the edge with the greatest y, the bottom one, and the
        // ending colour along the top.
        const auto [starting, ending] = gradientEnds(pressed, hovering_);
        const QRectF edges = shapeRect(bounds);
        QLinearGradient gradient(QPointF(0, edges.bottom()), QPointF(0, edges.top()));
        gradient.setColorAt(0, starting);
        gradient.setColorAt(1, ending);
        painter.fillPath(shape, gradient);
        titleColour = Qt::white;
    }

    // The glyph takes the title's colour: the glyphs are one-colour shapes.
    const QPixmap glyph = icon(titleColour, painter.device()->devicePixelRatioF());
    const Placement placed = placement();
    if (!glyph.isNull() && !placed.icon.isEmpty())
        painter.drawPixmap(placed.icon, glyph, QRectF(QPointF(0, 0), QSizeF(glyph.size())));
    const QFont font = titleFont();
    painter.setFont(font);
    painter.setPen(titleColour);
    painter.drawText(placed.title + QPointF(0, QFontMetricsF(font, this).ascent()), text());

    // Where the keyboard is: a ring inside the pill, white on the blue one,
    // the link's colour on the outlined ones.
    if (hasFocus()) {
        const QPainterPath ring = shapePath(bounds.adjusted(2.5, 2.5, -2.5, -2.5));
        painter.strokePath(ring, QPen(style_ == Style::outline ? Brand::link(this) : QColor(Qt::white), 2));
    }

    if (!isEnabled()) {
        QColor veil = Brand::card(this);
        veil.setAlphaF(float(veilAlpha));
        painter.fillPath(shape, veil);
    }
}

void PillButton::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void PillButton::leaveEvent(QEvent *)
{
    setHovering(false);
}

void PillButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateDisabledCursor();
        if (shadow_)
            shadow_->update();
    } else if (event->type() == QEvent::ParentChange) {
        placeShadow();
    }
    QAbstractButton::changeEvent(event);
}

void PillButton::moveEvent(QMoveEvent *event)
{
    placeShadow();
    QAbstractButton::moveEvent(event);
}

void PillButton::resizeEvent(QResizeEvent *event)
{
    placeShadow();
    QAbstractButton::resizeEvent(event);
}

void PillButton::setVisible(bool visible)
{
    QAbstractButton::setVisible(visible);
    placeShadow();
}

void PillButton::hideEvent(QHideEvent *event)
{
    setHovering(false);
    QAbstractButton::hideEvent(event);
}

void PillButton::placeShadow()
{
    QWidget *parent = parentWidget();
    if (style_ != Style::primary || !parent || isWindow()) {
        delete shadow_;
        return;
    }
    if (!shadow_)
        shadow_ = new Shadow(this, parent);
    else if (shadow_->parentWidget() != parent)
        shadow_->setParent(parent);
    shadow_->setGeometry(shadowTarget(QRectF(geometry())).toAlignedRect());
    shadow_->stackUnder(this);
    // Shown and hidden with the button: whatever shows or hides their parent
    // shows or hides both.
    shadow_->setVisible(isVisibleTo(parent));
}

void PillButton::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    updateDisabledCursor();
    update();
}

void PillButton::updateDisabledCursor()
{
    // Qt replaces a disabled widget's cursor with its parent's; the pointing
    // hand stays over the whole button all the same, disabled or not.
    const bool wanted = hovering_ && !isEnabled();
    if (wanted == overridingCursor_)
        return;
    overridingCursor_ = wanted;
    if (wanted)
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}
