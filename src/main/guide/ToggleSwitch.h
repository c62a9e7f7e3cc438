#pragma once

#include <QAbstractButton>

// A small on/off switch (Qt has none): a rounded track with a round knob,
// blue when on. Checkable; clicking or Space toggles it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {32, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
