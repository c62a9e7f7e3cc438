#pragma once

// The blue banner at the top of the guide: a diagonal three-stop gradient,
// a soft white glow and six scattered sparkles. Passive: it holds no state,
// takes no input and draws the same picture for the same size and
// appearance.

#include <QWidget>

class HeroView : public QWidget {
    Q_OBJECT

public:
    explicit HeroView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};
