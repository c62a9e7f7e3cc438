#pragma once

// A miniature panel that shows where Quellpad's icon sits: the keyboard in a
// highlighted box among status icons and a clock, with a caption under it
// pointing up. 64 high; its width comes from the layout. Passive, like the
// guide's other illustrations.

#include <QWidget>

class MenuBarHint : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarHint(QWidget *parent = nullptr);

    // No width of its own (-1), 64 high.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The caption's left edge in a hint width wide, for a caption textWidth
    // wide: centred 40 points right of the icon, moved left just as far as it
    // takes to end at the right edge. Narrower than the caption, the hint
    // cuts it off on the left (the result is negative).
    static qreal captionLeft(qreal width, qreal textWidth);

protected:
    void paintEvent(QPaintEvent *) override;
};
