#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;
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

    // How many leading letters of the unlock word the user has typed. A
    // change repaints the boxes that turn lit or dim, and nothing else.
    int matched() const { return matched_; }
    void setMatched(int matched);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // One line of text, measured once: drawn with its baseline's left end
    // at origin; ink is where its glyphs may colour pixels.
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        QPointF origin;
        QRectF ink;
    };
    // Where everything goes for the current size: worked out once a size,
    // not on every paint or key.
    struct Layout {
        QSize size;
        QList<Line> lines;
        QList<QRectF> boxes;
        QList<Line> dimLetters;
        QList<Line> litLetters;
        QRectF sparkles;
    };

    const Layout &layout() const;
    Line line(const QString &text, const QFont &font, const QColor &colour, const QPointF &centre) const;
    static void drawLine(QPainter &painter, const Line &line);
    void drawSparkles(QPainter &painter, const QRectF &target) const;
    void drawBox(QPainter &painter, qsizetype i, bool lit) const;
    static QRect boxArea(const QRectF &box);

    int matched_ = 0;
    QSvgRenderer *sparkles; // owned through the QObject tree
    mutable Layout layout_;
};
