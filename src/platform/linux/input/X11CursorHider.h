#pragma once

#include "platform/linux/x11/X11Connection.h"

#include <memory>

namespace platform {

// Hides the cursor while no hold exists, on a connection of its own: XFixes
// shows a cursor again when the client that hid it disconnects, so the
// cursor comes back when the process dies.
class X11CursorHider {
public:
    void setHidden(bool hidden);

private:
    std::unique_ptr<X11Connection> connection_;
    bool hidden_ = false;
};

} // namespace platform
