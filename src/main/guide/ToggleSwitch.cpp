/*
 * Paints a two-state button afresh from its checked, focus and enabled state, back to front:
 * track, focus ring, knob, then a veil over them when disabled.
 */
#include "main/guide/ToggleSwitch.h"

#include "main/guide/Brand.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the 1-wide border inside the bounds: 32×18 gives a 31×17 track
    // with radius 8.5.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    if (isChecked()) {
        painter.fillPath(trackPath, Brand::blue());
    } else {
        painter.fillPath(trackPath, Brand::outlineHover(this));
        painter.setPen(QPen(Brand::outline(this), 1));
        painter.drawPath(trackPath);
    }
    // The text's colour, not the track's: on the blue of a switch that is
    // on, a blue ring would not show.
    if (hasFocus()) {
        painter.setPen(QPen(Brand::ink(this), 2));
        // No brush is set until the knob, so this only outlines the track.
        painter.drawPath(trackPath);
    }

    // A 17-high track gives a 14-wide knob, its left edge at 2 when off and 16 when on.
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF knobRect(x, track.top() + 1.5, knob, knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    if (!isEnabled()) {
        painter.fillPath(
            trackPath,
            [this] {
                QColor veil = Brand::card(this);
                veil.setAlphaF(0.45f);
                return veil;
            }());
    }
}
