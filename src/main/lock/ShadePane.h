#pragma once

#include <QBackingStore>
#include <QRect>
#include <QWindow>

class QWidget;

// One part of a widget's picture, shown in a window of that part's size
// inside the widget's own window. The widget draws it (a real paint event,
// rendered into this window's image), so it looks exactly as when the widget
// paints itself, while no image of the widget's full size is ever kept.
//
// It draws and shows a change at once, when asked: a key's boxes reach the
// screen without waiting for the toolkit's next update round, and the event
// loop wakes for nothing more than the key.
class ShadePane final : public QWindow {
    Q_OBJECT

public:
    // part is in the widget's coordinates; the widget must outlive the pane.
    ShadePane(QWidget &view, const QRect &part);

    QRect part() const { return geometry(); }
    void setPart(const QRect &part) { setGeometry(part); }
    // Draws again what lies in rect (in the widget's coordinates) of the part.
    void updatePart(const QRect &rect);

protected:
    void exposeEvent(QExposeEvent *event) override;

private:
    // Draws the region (in the pane's coordinates) and puts it on screen;
    // the image follows the pane's size first.
    void paintNow(const QRegion &region);

    QWidget &view_;
    QBackingStore store_;
};
