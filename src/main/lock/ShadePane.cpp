#include "main/lock/ShadePane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

ShadePane::ShadePane(QWidget &view, const QRect &part) : QRasterWindow(view.windowHandle()), view_(view)
{
    // A child of the widget's window, in its coordinates: the window system
    // stacks and shows it with its parent, and nothing else is kept above.
    setGeometry(part);
}

void ShadePane::updatePart(const QRect &rect)
{
    const QRect changed = rect.intersected(part());
    if (!changed.isEmpty())
        update(changed.translated(-part().topLeft()));
}

void ShadePane::paintEvent(QPaintEvent *event)
{
    const QRegion dirty = event->region();
    QPainter painter(this);
    // The widget's region that lies under the dirty part, drawn where it goes.
    view_.render(&painter, dirty.boundingRect().topLeft(), dirty.translated(part().topLeft()),
                 QWidget::RenderFlags());
}
