#pragma once

// The guide's call-to-action button, 48 high and drawn completely by itself:
// a rounded shape in one of two styles, with its own hover, pressed and
// disabled looks and an optional glyph before the title. primary is blue
// with a soft blue shadow and a white title; outline is the quiet one with a
// light fill, a thin border and a dark title. The window lays it out; the
// button knows nothing of the guide.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QRectF>

class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Style { primary, outline };

    // symbol: name of a Symbols glyph drawn before the title (20×20), or empty for none.
    PillButton(const QString &title, Style style, const QString &symbol = QString(),
               QWidget *parent = nullptr);
    ~PillButton() override;

    Style style() const;
    bool hovering() const;
    QString symbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setVisible(bool visible) override;

    // Where the glyph (empty when there is none or it did not load) and the
    // title's top-left corner go, for the current title and width: the two
    // together centred, 10 apart.
    struct Placement {
        QRectF icon;
        QPointF title;
    };
    Placement placement() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Shadow;

    // Puts the shadow beneath the button, in its parent, where the button is.
    void placeShadow();
    void setHovering(bool hovering);
    void updateDisabledCursor();
    QPixmap icon(const QColor &tint, qreal dpr) const;
    // The title and the glyph with its gap, side by side.
    qreal contentWidth() const;
    // The soft shadow of the shape, for the device pixel ratio dpr, and where
    // it goes in the button's coordinates; made once per size.
    const QImage &shadowImage(qreal dpr, QRectF *target);

    Style style_;
    bool hovering_ = false;
    QString symbol_;
    // The pointing hand shown over the button while it is disabled (Qt
    // shows no cursor of a disabled widget's own).
    bool overridingCursor_ = false;
    QPointer<Shadow> shadow_;
    QImage shadowImage_;
    QSize shadowImageSize_;
};
