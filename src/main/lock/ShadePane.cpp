#include "main/lock/ShadePane.h"

#include "main/lock/ShadeView.h"

#include <QPainter>

ShadePane::ShadePane(ShadeView &view, const QRect &part)
    : QWindow(view.windowHandle()), view_(view), store_(this)
{
    setSurfaceType(QSurface::RasterSurface);
    // A child of the widget's window, in its coordinates: the window system
    // stacks and shows it with its parent, and nothing else is kept above.
    setGeometry(part);
}

void ShadePane::updatePart(const QRect &rect)
{
    const QRect changed = rect.intersected(part());
    if (!changed.isEmpty())
        paintNow(changed.translated(-part().topLeft()));
}

void ShadePane::exposeEvent(QExposeEvent *)
{
    paintNow(QRect(QPoint(0, 0), size()));
}

void ShadePane::paintNow(const QRegion &region)
{
    // Not on screen: the next expose draws all of it.
    if (!isExposed() || region.isEmpty())
        return;
    if (store_.size() != size())
        store_.resize(size());
    store_.beginPaint(region);
    {
        // The view's region that lies under the dirty part, drawn where it
        // goes: one painter, without a paint event sent through the widget.
        QPainter painter(store_.paintDevice());
        const QRegion inView = region.translated(part().topLeft());
        painter.translate(-part().topLeft());
        painter.setClipRegion(inView);
        view_.draw(painter, inView.boundingRect());
    }
    store_.endPaint();
    store_.flush(region);
}
