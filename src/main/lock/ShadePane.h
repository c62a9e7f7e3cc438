#pragma once

#include <QBackingStore>
#include <QRect>
#include <QWindow>

class ShadeView;

// One part of a shade's picture, shown in a window of that part's size
// inside the shade's own window. The shade draws it with the drawing its
// own paint events use, straight into this window's image, so it looks
// exactly as when the shade paints itself, while no image of the shade's
// full size is ever kept.
//
// It draws and shows a change at once, when asked: a key's boxes reach the
// screen without waiting for the toolkit's next update round, and the event
// loop wakes for nothing more than the key.
class ShadePane final : public QWindow {
    Q_OBJECT

public:
    // part is in the view's coordinates; the view must outlive the pane.
    ShadePane(ShadeView &view, const QRect &part);

    QRect part() const { return geometry(); }
    void setPart(const QRect &part) { setGeometry(part); }
    // Draws again what lies in rect (in the view's coordinates) of the part.
    void updatePart(const QRect &rect);

protected:
    void exposeEvent(QExposeEvent *event) override;

private:
    // Draws the region (in the pane's coordinates) and puts it on screen;
    // the image follows the pane's size first.
    void paintNow(const QRegion &region);

    ShadeView &view_;
    QBackingStore store_;
};
