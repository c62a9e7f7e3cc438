#pragma once

#include <QAbstractButton>
#include <QString>

// A borderless button that reads as a sentence with a link at its end: the
// prefix in the muted colour, then the link text, semibold, in the link
// colour. An empty prefix shows the link alone.
class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    LinkButton(const QString &prefix, const QString &link, QWidget *parent = nullptr);

    const QString &prefix() const { return prefix_; }
    const QString &link() const { return link_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString prefix_;
    QString link_;
};
