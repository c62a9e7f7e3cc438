#pragma once

// Asks the desktop's session manager for its own log-out dialog, where the
// user confirms (or cancels) leaving the session. GNOME, KDE Plasma and Xfce
// are asked in that order; the first one on the session bus gets the call.
// Everything is asynchronous with a time-out, so a session manager that
// never answers blocks nothing; with none on the bus nothing happens.

namespace platform::SessionLogoutPrompt {

void request();

} // namespace platform::SessionLogoutPrompt
