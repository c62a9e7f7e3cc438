#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;
class ShadePane;

namespace platform {
class ShieldPictures;
}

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
    // Where the letter boxes are drawn, antialiased edges included.
    QRect letterRow() const;
    // Where the boxes that differ between the two counts are drawn: empty
    // when they are the same.
    QRect boxesChangedBetween(int matched, int otherMatched) const;
    // Where anything is drawn at all: one rectangle for the sparkles, each
    // line of text and the row of boxes. Outside them the picture is plain
    // black.
    QList<QRect> parts() const;

    // Shows the picture through small windows inside this one, one per
    // part, and never paints this window itself: the window system fills it
    // black (the shielding gives it a black background), so a full-screen
    // shade keeps no full-screen image. Needs the native window; the parts
    // appear once it is on screen and follow later changes of size.
    //
    // Where the window system keeps pictures (keptPictures gives them, asked
    // once the window is on screen), each part and each box, lit and dim,
    // is drawn once and handed over, and a key only says which box picture
    // shows; otherwise the parts are drawn by this program as they change.
    using KeptPicturesSource = std::function<std::unique_ptr<platform::ShieldPictures>()>;
    void paintOnlyParts(KeptPicturesSource keptPictures = {});

    // Draws what lies in dirty (in this view's coordinates, and within the
    // painter's clip), as a paint event of that rectangle does; without
    // boxes, their places stay black.
    void draw(QPainter &painter, const QRect &dirty, bool withBoxes = true);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // One line of text, measured once: drawn with its baseline's left end
    // at origin, inside bounds; ink is where its glyphs may colour pixels.
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        QPointF origin;
        QRectF bounds;
        QRectF ink;
    };
    // Where everything goes for the current size: worked out once a size,
    // not on every paint.
    struct Layout {
        QSize size;
        QList<Line> lines;
        QList<QRectF> boxes;
        QList<Line> dimLetters;
        QList<Line> litLetters;
        QRectF sparkles;
        QList<QRect> parts;
    };

    const Layout &layout() const;
    Line line(const QString &text, const QFont &font, const QColor &colour, const QPointF &centre) const;
    void drawLine(QPainter &painter, const Line &line) const;
    void placePanes();
    bool showKept();
    bool keepPictures(const Layout &shade, qreal ratio);
    QImage drawnBoxPicture(qsizetype i, bool lit, const QTransform &toPicture, const QSize &size) const;
    void drawSparkles(QPainter &painter);
    static QRect boxArea(const QRectF &box);
    void drawBox(QPainter &painter, qsizetype i, bool lit) const;
    QImage boxPicture(qsizetype i, bool lit, const QTransform &toDevice, const QRect &pixels);
    QImage sharedBoxPicture(qsizetype i, bool lit, const QTransform &toDevice, const QRect &pixels);
    const QImage *lastBoxPicture(qsizetype i, bool lit, const QTransform &toDevice,
                                 const QRect &pixels) const;

    int matched_ = 0;
    QSvgRenderer *sparkles; // owned through the QObject tree
    mutable Layout layout_;
    QImage sparklesGlyph_;
    // Each letter box as drawn on black, lit and not: a key copies two of
    // them rather than drawing anew. Shared by every shade that draws boxes
    // (the monitors of one size show the same ones), and held from a
    // shade's first box until the last shade that drew one goes.
    struct BoxPictures;
    std::shared_ptr<BoxPictures> boxPictures_;
    // This view's own boxes as last drawn, for the layout and the place in
    // the pixel grid they were drawn for: a key finds its picture here
    // without comparing fonts and texts.
    struct OwnBox {
        QTransform toPicture;
        QImage image;
    };
    struct OwnBoxes {
        QSize size;
        QList<OwnBox> lit, dim;
    };
    OwnBoxes ownBoxes_;
    QList<QPointer<ShadePane>> panes_;
    // Whether the parts were put up once the window was first on screen.
    bool placed_ = false;
    // The window system's pictures, when it keeps them: one place per part,
    // then one per box, for the layout and pixel ratio they were drawn at.
    KeptPicturesSource keptSource_;
    std::unique_ptr<platform::ShieldPictures> kept_;
    struct KeptBoxes {
        QSize size;
        qreal ratio = 0;
        qsizetype firstBoxPlace = 0;
        QList<QPoint> at;
        QList<int> lit, dim;
    };
    KeptBoxes keptBoxes_;
};
