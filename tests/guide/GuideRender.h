#pragma once

// Offscreen pictures of the guide's widgets and what the tests read from
// them: a widget rendered at a device pixel ratio, colours at points given in
// the widget's own coordinates, and a copy saved to look at.

#include "support/FixedAppearance.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cmath>

// The widget drawn alone onto transparency (background: none) or onto an
// opaque colour, at dpr device pixels per point.
inline QImage renderAt(QWidget &widget, qreal dpr, const QColor &background = Qt::transparent)
{
    QImage image((QSizeF(widget.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour of the device pixel that holds the point (x, y).
inline QColor colourAt(const QImage &image, qreal x, qreal y)
{
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(x * dpr)), int(std::floor(y * dpr)));
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QByteArray describe(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha())
        .toLatin1();
}

#define QCOMPARE_COLOUR(actual, expected, tolerance)                                                         \
    QVERIFY2(near((actual), (expected), (tolerance)),                                                        \
             describe(actual) + " where " + describe(expected) + " was expected")

// over drawn on under at alpha, as source-over does it.
inline QColor composed(const QColor &over, qreal alpha, const QColor &under)
{
    const auto mix = [alpha](float a, float b) {
        return float(a * alpha + b * (1 - alpha));
    };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()), 1.0f);
}

// Linear interpolation from a (t = 0) to b (t = 1).
inline QColor between(const QColor &a, const QColor &b, qreal t)
{
    return composed(b, t, a);
}

// Saved under the working directory's guide-look/ to be looked at.
inline void savePicture(const QImage &image, const QString &name)
{
    const QString folder = QDir::current().filePath(QStringLiteral("guide-look"));
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
