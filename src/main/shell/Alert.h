#pragma once

class QString;

namespace platform {
class Desktop;
} // namespace platform

// A modal alert with a message, an informative text and the single default
// button; returns when the user has dismissed it. Once shown it is brought to
// the front: while no other window of the program is shown, activating the
// program alone would leave it behind the window the user was using.
void runAlert(platform::Desktop &desktop, const QString &message, const QString &informativeText);
