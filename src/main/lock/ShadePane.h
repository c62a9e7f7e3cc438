#pragma once

#include <QRasterWindow>
#include <QRect>

class QWidget;

// One part of a widget's picture, shown in a window of that part's size
// inside the widget's own window. The widget draws it (a real paint event,
// rendered into this window's image), so it looks exactly as when the widget
// paints itself, while no image of the widget's full size is ever kept.
class ShadePane final : public QRasterWindow {
    Q_OBJECT

public:
    // part is in the widget's coordinates; the widget must outlive the pane.
    ShadePane(QWidget &view, const QRect &part);

    QRect part() const { return geometry(); }
    void setPart(const QRect &part) { setGeometry(part); }
    // Draws again what lies in rect (in the widget's coordinates) of the part.
    void updatePart(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget &view_;
};
