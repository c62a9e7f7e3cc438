#pragma once

// The card that carries the guide's step content: filled with the card
// colour, its two top corners rounded, its bottom corners square. It paints
// nothing outside its shape, so what lies behind (the hero) shows at the
// rounded corners.

#include <QWidget>

class CardView : public QWidget {
    Q_OBJECT

public:
    explicit CardView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};
