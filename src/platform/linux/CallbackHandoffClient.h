#pragma once

// The second process's end of the callback hand-off: writes one URL to the
// running instance's socket.

#include <QUrl>

namespace platform {

// True when the URL was written to a running instance's socket. False when
// there is none (or no trusted runtime directory), or the URL is too long.
bool sendCallbackToRunningInstance(const QUrl &url);

} // namespace platform
