#pragma once

#include <QString>

namespace platform {

// Whether the display the program would draw on can be reached, asked before
// the application object exists (without a display it could only abort).
// Empty when it can, or when another platform than the system's display was
// asked for; otherwise one line for the user saying what is missing.
QString displayUnreachableReason();

// Settings for the toolkit's own connection to the display: made before
// the application object exists, and taken back once it does, so that
// programs started from this one do not inherit them.
void prepareToolkitConnection();
void toolkitConnected();

} // namespace platform
