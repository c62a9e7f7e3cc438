#pragma once

#include <QWidget>

// One of the hero's three step dots: a white pill 7 high whose opacity says
// whether its step is behind, current or ahead.
class StepDot : public QWidget {
    Q_OBJECT

public:
    explicit StepDot(QWidget *parent = nullptr);

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal opacity_ = 1.0;
};
