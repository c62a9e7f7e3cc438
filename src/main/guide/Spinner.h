#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning progress indicator (Qt has none): twelve spokes whose
// brightness turns round while it animates.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer timer_;
    int phase_ = 0;
};
