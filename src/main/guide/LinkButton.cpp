/*
 * Draws a two-part text button whose click handling comes from QAbstractButton. sizeHint() and
 * paintEvent() measure with the same two fonts, so a change to a font or to the margin must suit
 * both. Colours are looked up at each paint.
 */
#include "main/guide/LinkButton.h"

#include "main/guide/Brand.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont prefixFont()
{
    return Brand::systemFont(13, QFont::Normal);
}

QFont linkFont()
{
    return Brand::systemFont(13, QFont::DemiBold);
}

} // namespace

LinkButton::LinkButton(const QString &prefix, const QString &link, QWidget *parent)
    : QAbstractButton(parent), prefix_(prefix), link_(link)
{
    // The visible text is drawn from the two parts; the plain title stays
    // empty, but assistive tools get the whole sentence.
    setAccessibleName(prefix + link);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetricsF prefixMetrics(prefixFont());
    const QFontMetricsF linkMetrics(linkFont());
    const qreal width = prefixMetrics.horizontalAdvance(prefix_) + linkMetrics.horizontalAdvance(link_);
    const qreal height = qMax(prefixMetrics.height(), linkMetrics.height());
    // One pixel of room on each side; paintEvent() starts its text at x = 1 to match.
    return QSizeF(width + 2, height + 2).toSize();
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Washed out while it cannot be used, as the pill buttons beside it are.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QFontMetricsF prefixMetrics(prefixFont());
    const QFontMetricsF linkMetrics(linkFont());
    const qreal ascent = qMax(prefixMetrics.ascent(), linkMetrics.ascent());
    // Both parts share one baseline, centred by the taller font: at height 20, with metrics 18
    // high and an ascent of 14, it is (20 - 18) / 2 + 14 = 15.
    const qreal baseline = (height() - qMax(prefixMetrics.height(), linkMetrics.height())) / 2 + ascent;
    qreal x = 1;
    painter.setFont(prefixFont());
    painter.setPen(Brand::muted(this));
    painter.drawText(QPointF(x, baseline), prefix_);
    x += prefixMetrics.horizontalAdvance(prefix_);
    QColor linkColour = Brand::link(this);
    if (isDown())
        linkColour = linkColour.darker(130);
    painter.setFont(linkFont());
    painter.setPen(linkColour);
    painter.drawText(QPointF(x, baseline), link_);
    if (hasFocus()) {
        // Drawn over the same text at the same spot, so focus adds just the underline and moves
        // nothing.
        QFont underlined = linkFont();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.drawText(QPointF(x, baseline), link_);
    }
}
