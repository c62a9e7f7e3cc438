#pragma once

// The guide's look: ten named colours and its fonts. Three colours are fixed
// blues; the other seven follow the appearance (light or dark) of the widget
// being drawn and are resolved again on every call, so the guide follows a
// change of the system appearance on its next repaint.
//
// The appearance is the system's stated preference where there is one (see
// setAppearance), else the lightness of the widget's palette window colour.

#include <QColor>
#include <QFont>
#include <QObject>

#include <cstdint>

class QWidget;

namespace platform {
class Appearance;
}

namespace Brand {

QColor blue();
QColor blueDeep();
QColor blueBright();

// widget: the one being drawn; null asks the application palette.
QColor card(const QWidget *widget);
QColor ink(const QWidget *widget);
QColor muted(const QWidget *widget);
QColor outline(const QWidget *widget);
QColor outlineFill(const QWidget *widget);
QColor outlineHover(const QWidget *widget);
QColor link(const QWidget *widget);

// A 24-bit sRGB value as a colour; bits 24 to 31 are ignored.
QColor fromHex(std::uint32_t value);
// The light or the dark value, as the widget's appearance decides.
QColor dynamic(std::uint32_t light, std::uint32_t dark, const QWidget *widget);
bool isDark(const QWidget *widget);

// The system's stated preference, followed from now on; null forgets it.
// Not owned; must outlive its use here.
void setAppearance(platform::Appearance *appearance);
// Emits changed() whenever the appearance a widget would be drawn in may
// have changed: the system's stated preference, or the application palette.
QObject *notifier();

// The guide's sizes are in points of the design, one point a device
// independent pixel: fonts are sized in pixels, also fractional ones.
QFont systemFont(qreal size, QFont::Weight weight);
// The rounded family when one is installed (Quicksand first, then any
// family fontconfig calls rounded), else the system font; never no font.
QFont rounded(qreal size, QFont::Weight weight);

} // namespace Brand

// The object behind Brand::notifier().
class BrandNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
