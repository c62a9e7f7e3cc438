#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QFont;
class QPainter;
class QPointF;
class QSvgRenderer;

// The content of one black shade window while cleaning runs: the sparkles, the
// product name, the locked line, one box per letter of the unlock word with
// the letters typed so far lit, the unlock hint and the footer.
class ShadeView : public QWidget {
    Q_OBJECT

public:
    explicit ShadeView(QWidget *parent = nullptr);
    // Draws the sparkles from the SVG at sparklesPath; when it cannot be
    // loaded the sparkles are left out and the rest is drawn as always.
    explicit ShadeView(const QString &sparklesPath, QWidget *parent = nullptr);
    ~ShadeView() override;

    // How many leading letters of the unlock word the user has typed.
    int matched() const { return matched_; }
    void setMatched(int matched);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Draws text centred on point both ways: grey level white at opacity
    // alpha, or pure white at opacity white when alpha is absent.
    void drawText(QPainter &painter, const QString &text, const QFont &font, qreal white,
                  std::optional<qreal> alpha, const QPointF &point) const;
    void drawSparkles(QPainter &painter, const QPointF &centre) const;

    int matched_ = 0;
    QSvgRenderer *sparkles; // owned through the QObject tree
};
