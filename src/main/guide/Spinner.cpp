/*
 * Turns a ring of fading spokes by repainting it: each timer tick moves phase_ on by one spoke,
 * and the paint derives every opacity from phase_ alone, so stopping freezes the ring as it stands
 * and starting again resumes from there.
 */
#include "main/guide/Spinner.h"

#include "main/guide/Brand.h"

#include <QPainter>

namespace {

constexpr int spokes = 12;

} // namespace

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % spokes;
        update();
    });
}

void Spinner::startAnimation()
{
    timer_.start();
}

void Spinner::stopAnimation()
{
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = qMin(width(), height()) / 2.0;
    QColor colour = Brand::muted(this);
    for (int i = 0; i < spokes; ++i) {
        // The newest spoke is the darkest; the others fade behind it.
        const int age = (phase_ - i + spokes) % spokes;
        // Ages run from 0 to 11, so opacity falls from 1.0 to 0.25 and even the oldest spoke stays
        // visible.
        colour.setAlphaF(float(1.0 - 0.75 * age / (spokes - 1)));
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer + 1));
        painter.restore();
    }
}
