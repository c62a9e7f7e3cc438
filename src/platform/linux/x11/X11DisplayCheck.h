#pragma once

#include <QString>

namespace platform {

// Empty when the X display DISPLAY names can be opened; otherwise one line
// for the user saying what is missing.
QString x11DisplayUnreachableReason();

} // namespace platform
