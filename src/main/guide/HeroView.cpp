#include "main/guide/HeroView.h"

#include "main/guide/Brand.h"
#include "main/guide/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {

// The gradient runs toward the upper right, 60 degrees above the horizontal.
constexpr qreal gradientAngle = -60;
constexpr qreal glowCentreY = 112;
constexpr qreal glowRadius = 150;
constexpr qreal glowAlpha = 0.28;

struct Sparkle {
    qreal fx, fy; // centre as fractions of the width and height
    qreal size;   // points, whatever the view's size
    qreal alpha;
};

constexpr Sparkle sparkles[] = {
    {0.16, 0.26, 18, 0.55}, {0.85, 0.20, 22, 0.60}, {0.10, 0.62, 11, 0.40},
    {0.90, 0.58, 13, 0.45}, {0.72, 0.08, 9, 0.35},  {0.29, 0.10, 8, 0.30},
};

// A gradient along the direction at angle degrees (from the x axis toward
// the y axis, which grows downward), through the middle of bounds and just
// long enough that its ends touch two opposite corners: those corners get
// the first and the last colour exactly.
QLinearGradient angledGradient(const QRectF &bounds, qreal angle)
{
    const qreal radians = angle * std::numbers::pi / 180;
    const QPointF direction(std::cos(radians), std::sin(radians));
    const qreal half =
        (std::abs(bounds.width() * direction.x()) + std::abs(bounds.height() * direction.y())) / 2;
    const QPointF centre = bounds.center();
    return QLinearGradient(centre - direction * half, centre + direction * half);
}

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

} // namespace

HeroView::HeroView(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted on each paint event.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(static_cast<BrandNotifier *>(Brand::notifier()), &BrandNotifier::changed, this,
            qOverload<>(&QWidget::update));
}

void HeroView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();

    // Bright toward the lower left, deep toward the upper right.
    QLinearGradient background = angledGradient(bounds, gradientAngle);
    background.setColorAt(0.0, Brand::blueBright());
    background.setColorAt(0.45, Brand::blue());
    background.setColorAt(1.0, Brand::blueDeep());
    painter.fillRect(bounds, background);

    // Beyond its radius the glow's last stop, fully transparent, adds nothing.
    QRadialGradient glow(QPointF(bounds.width() / 2, glowCentreY), glowRadius);
    glow.setColorAt(0, white(glowAlpha));
    glow.setColorAt(1, white(0));
    painter.fillRect(bounds, glow);

    for (const Sparkle &sparkle : sparkles) {
        Symbols::draw(painter, QStringLiteral("sparkle"), sparkle.size, white(sparkle.alpha),
                      QPointF(sparkle.fx * bounds.width(), sparkle.fy * bounds.height()));
    }
}
