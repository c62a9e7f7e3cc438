/*
 * Answers the guide's colour and font requests, keeping no result but the rounded family's name. A
 * themed colour goes through dynamic(), which asks isDark() on each call: first the registered
 * appearance, then the palette. That appearance pointer and one notifier made on demand are the
 * shared state. A change reported by the appearance and a palette change seen by the event filter
 * both end in the notifier's changed(), which views connect to their update().
 */
#include "main/guide/Brand.h"

#include "platform/desktop.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace Brand {

namespace {

platform::Appearance *systemAppearance = nullptr;

// Created on first use; lives as long as the application object.
BrandNotifier *theNotifier()
{
    static QPointer<BrandNotifier> notifier;
    // The QPointer turns null when the application deletes its child, so a later call makes a new
    // notifier instead of using a dangling pointer.
    if (!notifier) {
        notifier = new BrandNotifier(QCoreApplication::instance());
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(notifier);
    }
    return notifier;
}

// Keeps fractional sizes, which a whole-number pixel size could not: at 96 dpi, 13 pixels become
// 13 * 72 / 96 = 9.75 points.
qreal pixelsToPoints(qreal pixels)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

// The rounded family to use, looked up once: the font list does not change
// while the program runs in any way the guide cares about.
QString roundedFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains(QStringLiteral("Quicksand")))
            return QStringLiteral("Quicksand");
        for (const QString &candidate : families)
            if (candidate.contains(QLatin1String("Rounded"), Qt::CaseInsensitive))
                return candidate;
        // Empty tells rounded() to keep the system font.
        return QString();
    }();
    return family;
}

} // namespace

QColor fromHex(std::uint32_t value)
{
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), 1.0f);
}

QColor blue()
{
    return fromHex(0x2B4FD8);
}

QColor blueDeep()
{
    return fromHex(0x162C8F);
}

QColor blueBright()
{
    return fromHex(0x4A74F5);
}

bool isDark(const QWidget *widget)
{
    // An appearance that states no preference falls through to the palette, as does having none
    // registered.
    if (systemAppearance) {
        if (const std::optional<bool> dark = systemAppearance->prefersDark())
            return *dark;
    }
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    // Half is the border: a #808080 window, at about 0.502, counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor dynamic(std::uint32_t light, std::uint32_t dark, const QWidget *widget)
{
    return fromHex(isDark(widget) ? dark : light);
}

QColor card(const QWidget *widget)
{
    return dynamic(0xFFFFFF, 0x17181D, widget);
}

QColor ink(const QWidget *widget)
{
    return dynamic(0x14161C, 0xF3F4F7, widget);
}

QColor muted(const QWidget *widget)
{
    return dynamic(0x6B7080, 0x9A9FAD, widget);
}

QColor outline(const QWidget *widget)
{
    return dynamic(0xD9DCE5, 0x343742, widget);
}

QColor outlineFill(const QWidget *widget)
{
    return dynamic(0xFFFFFF, 0x202229, widget);
}

QColor outlineHover(const QWidget *widget)
{
    return dynamic(0xF4F6FB, 0x282B33, widget);
}

QColor link(const QWidget *widget)
{
    return dynamic(0x2B4FD8, 0x7C9BFF, widget);
}

void setAppearance(platform::Appearance *appearance)
{
    systemAppearance = appearance;
    if (appearance) {
        QPointer<BrandNotifier> notifier = theNotifier();
        // The guarded pointer covers a call that comes after the application has deleted the
        // notifier.
        appearance->addObserver([notifier] {
            if (notifier)
                Q_EMIT notifier->changed();
        });
    }
    // Emitted for null too, since isDark() may now answer differently.
    Q_EMIT theNotifier()->changed();
}

QObject *notifier()
{
    return theNotifier();
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pixelsToPoints(size));
    font.setWeight(weight);
    return font;
}

QFont rounded(qreal size, QFont::Weight weight)
{
    QFont font = systemFont(size, weight);
    const QString family = roundedFamily();
    // The system family comes second, for characters the rounded one lacks.
    if (!family.isEmpty())
        font.setFamilies({family, QApplication::font().family()});
    return font;
}

} // namespace Brand

bool BrandNotifier::eventFilter(QObject *watched, QEvent *event)
{
    // The palette fallback changes with the desktop's theme.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT changed();
    // Only observes: the base returns false, so the event still reaches the application.
    return QObject::eventFilter(watched, event);
}
