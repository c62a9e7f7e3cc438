#pragma once

#include <QIcon>

// Quellpad's monochrome keyboard symbol for the tray.
QIcon keyboardGlyph();
