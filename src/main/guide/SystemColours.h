#pragma once

// The system's own green and red, as the guide shows success and failure,
// in the appearance of the widget being drawn.

#include "main/guide/Brand.h"

namespace SystemColours {

inline QColor green(const QWidget *widget)
{
    return Brand::dynamic(0x34C759, 0x30D158, widget);
}

inline QColor red(const QWidget *widget)
{
    return Brand::dynamic(0xFF3B30, 0xFF453A, widget);
}

} // namespace SystemColours
