#pragma once

// The second process's end of the callback hand-off: writes one message to
// the running instance's socket.

#include <QUrl>

namespace platform {

// True when the URL was written to a running instance's socket. False when
// there is none (or no trusted runtime directory), or the URL is too long.
bool sendCallbackToRunningInstance(const QUrl &url);
// Asks the running instance to show itself, as a second start of the program
// does; waits a moment for an instance that holds the lock but does not
// listen yet. True when the request was written.
bool askRunningInstanceToReopen();

} // namespace platform
