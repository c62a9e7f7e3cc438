#pragma once

// Shades: the windows that cover every screen while input is held, kept
// above every other window of the session.

#include <memory>

class QWidget;

namespace platform {

class ShadeLevel {
public:
    virtual ~ShadeLevel() = default;

    // Puts a top-level widget above every other window and keeps it there
    // while it is shown, with no cursor over it. Call before showing it.
    virtual void keepAbove(QWidget &shade) = 0;
    // True when the shade is up: mapped by the window system above every
    // other window, so that the screen under it is covered. False where it
    // cannot be (the toolkit draws through another window system than the
    // one shades go through): no input may be held then.
    virtual bool covers(const QWidget &shade) const = 0;
};

// The level of this session's window system.
std::unique_ptr<ShadeLevel> createShadeLevel();

} // namespace platform
