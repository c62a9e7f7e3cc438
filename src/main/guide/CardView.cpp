#include "main/guide/CardView.h"

#include "main/guide/Brand.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal cardCornerRadius = 26;

} // namespace

CardView::CardView(QWidget *parent) : QWidget(parent)
{
    connect(static_cast<BrandNotifier *>(Brand::notifier()), &BrandNotifier::changed, this,
            qOverload<>(&QWidget::update));
}

void CardView::paintEvent(QPaintEvent *)
{
    const qreal w = width();
    const qreal h = height();
    const qreal r = cardCornerRadius;

    // Down the left edge to the top-left corner, across, and down the right
    // edge; each top corner a quarter circle bulging outward. (Qt's angles
    // grow counter-clockwise on screen, so both arcs turn by −90.)
    QPainterPath card;
    card.moveTo(0, h);
    card.lineTo(0, r);
    card.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    card.lineTo(w - r, 0);
    card.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    card.lineTo(w, h);
    card.closeSubpath();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(card, Brand::card(this));
}
