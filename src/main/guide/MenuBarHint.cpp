#include "main/guide/MenuBarHint.h"

#include "main/guide/Brand.h"
#include "main/guide/Symbols.h"
#include "platform/texts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int hintHeight = 64;
// The bar, and its vertical middle where icons and the clock are centred.
constexpr qreal barTop = 6;
constexpr qreal barHeight = 30;
constexpr qreal barRadius = 9;
constexpr qreal barMiddle = barTop + barHeight / 2;
// Horizontal centre of Quellpad's icon, from the right edge.
constexpr qreal iconFromRight = 128;
constexpr qreal firstStatusIconFromRight = 88;
// Puts the centres of the three status icons 88, 58 and 28 from the right edge.
constexpr qreal statusIconSpacing = 30;
// Below the bar, which ends at 6 + 30 = 36; leaves 64 - 44 = 20 for the text.
constexpr qreal captionTop = 44;
constexpr qreal captionShift = 40;
constexpr qreal clockLeft = 14;

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Single-line text with its top-left corner at origin.
void drawText(QPainter &painter, const QString &text, const QFont &font, const QColor &colour,
              const QPointF &origin, const QPaintDevice *device)
{
    painter.setFont(font);
    painter.setPen(colour);
    // QPainter places text by its baseline, so the ascent is added to get there from the top edge.
    painter.drawText(origin + QPointF(0, QFontMetricsF(font, device).ascent()), text);
}

} // namespace

MenuBarHint::MenuBarHint(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(platform::systemTexts().statusBarHintCaption);
    setAccessibleDescription(QStringLiteral("A picture of the panel with Quellpad's keyboard icon"));
    connect(static_cast<BrandNotifier *>(Brand::notifier()), &BrandNotifier::changed, this,
            qOverload<>(&QWidget::update));
}

QSize MenuBarHint::sizeHint() const
{
    return QSize(-1, hintHeight);
}

QSize MenuBarHint::minimumSizeHint() const
{
    // Zero lets a layout squeeze the hint below its caption's width.
    return QSize(0, hintHeight);
}

qreal MenuBarHint::captionLeft(qreal width, qreal textWidth)
{
    const qreal iconX = width - iconFromRight;
    // At width 400 the icon is at 272: a caption 100 wide starts at min(300, 262) = 262, one 200
    // wide at min(200, 212) = 200, ending at the right edge.
    return std::min(width - textWidth, iconX - textWidth / 2 + captionShift);
}

void MenuBarHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal w = width();

    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, barTop, w, barHeight), barRadius, barRadius);
    painter.fillPath(bar, Brand::outlineHover(this));
    painter.strokePath(bar, QPen(Brand::outline(this), 1));

    const qreal iconX = w - iconFromRight;
    const QColor statusColour = withAlpha(Brand::muted(this), 0.6);
    const QString statusIcons[] = {QStringLiteral("wifi"), QStringLiteral("battery.75percent"),
                                   QStringLiteral("magnifyingglass")};
    for (int i = 0; i < 3; ++i) {
        Symbols::draw(painter, statusIcons[i], 13, statusColour,
                      QPointF(w - firstStatusIconFromRight + statusIconSpacing * i, barMiddle));
    }

    // The highlight box, 3 points inside the bar at top and bottom.
    QPainterPath box;
    // The box is 24 high with its middle at 9 + 12 = 21, the same as barMiddle, so the keyboard
    // sits centred in it.
    box.addRoundedRect(QRectF(iconX - 17, barTop + 3, 34, barHeight - 6), 7, 7);
    painter.fillPath(box, withAlpha(Brand::blue(), 0.14));
    painter.strokePath(box, QPen(Brand::blue(), 1.5));

    Symbols::draw(painter, QStringLiteral("keyboard"), 14, Brand::link(this), QPointF(iconX, barMiddle));

    const QFont clockFont = Brand::systemFont(11, QFont::Medium);
    const qreal clockHeight = QFontMetricsF(clockFont, this).height();
    drawText(painter, QStringLiteral("Tue 9:41"), clockFont, Brand::muted(this),
             QPointF(clockLeft, barMiddle - clockHeight / 2), this);

    const QString caption = platform::systemTexts().statusBarHintCaption;
    const QFont captionFont = Brand::systemFont(11.5, QFont::DemiBold);
    // Measured with the same font and device that drawText() uses, or the right-edge limit would
    // not match the drawn text.
    const qreal captionWidth = QFontMetricsF(captionFont, this).horizontalAdvance(caption);
    drawText(painter, caption, captionFont, Brand::link(this),
             QPointF(captionLeft(w, captionWidth), captionTop), this);
}
