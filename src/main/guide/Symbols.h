#pragma once

// Quellpad's own one-colour glyphs (sparkle, wifi, battery.75percent,
// magnifyingglass, keyboard, lock.fill, checkmark.circle.fill, google-g),
// drawn from SVGs in the resources and tinted when asked for.

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QPointF;

namespace Symbols {

// The named glyph tinted in color, pointSize design points high (width by its aspect), rendered for
// the device pixel ratio dpr; a null QPixmap when the name is unknown or the SVG fails to load.
// The pixmap carries dpr as its device pixel ratio, so deviceIndependentSize() is the size to
// draw it at. Main thread only.
QPixmap pixmap(const QString &name, qreal pointSize, const QColor &color, qreal dpr);

// Draws the named glyph at its own size with its centre at centre, for the
// painter's device pixel ratio; a glyph that does not load is left out.
void draw(QPainter &painter, const QString &name, qreal pointSize, const QColor &color,
          const QPointF &centre);

// Where the glyphs are read from, one "<name>.svg" each: ":/symbols" until changed. Tests point it
// at a folder where a glyph is missing or broken; an empty directory restores the resources.
void setDirectory(const QString &directory);

} // namespace Symbols
