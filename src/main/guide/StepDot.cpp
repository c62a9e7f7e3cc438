/*
 * Paints a white pill as wide as the widget, with opacity_ as its alpha; mouse events pass through
 * to what lies beneath.
 */
#include "main/guide/StepDot.h"

#include <QPainter>
#include <QPainterPath>

StepDot::StepDot(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(7);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StepDot::setOpacity(qreal opacity)
{
    if (opacity_ != opacity) {
        opacity_ = opacity;
        update();
    }
}

void StepDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half the fixed height of 7, which makes both ends semicircles.
    shape.addRoundedRect(QRectF(rect()), 3.5, 3.5);
    QColor white(Qt::white);
    white.setAlphaF(float(opacity_));
    painter.fillPath(shape, white);
}
