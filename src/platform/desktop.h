#pragma once

// The desktop session: which application is in front, bringing applications
// to the front, opening addresses in the user's browser, keeping the shades
// (the windows that cover every screen while input is held) above every
// other window, and the system notifications that end cleaning (sleep,
// screen lock, screen saver, leaving the session, power-off) or change the
// screens.

#include <functional>
#include <memory>
#include <optional>

class QUrl;
class QWidget;

namespace platform {

// An application that was in front; activate() brings it back. On X11 it is
// the window that was active, since X knows windows rather than applications.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // The application in front now, or null when there is none.
    virtual std::unique_ptr<RunningApplication> frontmostApplication() = 0;
    // Activates it again, with no options; does nothing when it is gone.
    virtual void activate(RunningApplication &application) = 0;
    // Brings this program to the front, ignoring other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // Makes a shown top-level window of this program the key window and
    // puts it in front of every other application's windows, also when
    // another program (a browser) took the focus in between.
    virtual void bringToFront(QWidget &window) = 0;
    // Opens the address in the user's default browser; true when handed on.
    virtual bool openUrl(const QUrl &url) = 0;
    // Runs ready once, on the main thread, as soon as the desktop can show
    // the program's status item: at once where there always is a place for
    // one (a menu bar), or when a panel with a tray comes up.
    virtual void whenStatusItemCanShow(std::function<void()> ready) = 0;
    // Whether key shortcuts shown in the status item's menu reach the
    // program while the menu is open; asked once the status item can show.
    // macOS draws the menu and sends its key equivalents: true. On Linux a
    // StatusNotifierItem host draws the menu in its own process and keeps
    // the keys (false); an XEmbed tray's menu is the program's own (true).
    virtual bool statusMenuShortcutsWork() const { return true; }
    // Asks the desktop for what lets this program take input, where the
    // desktop is where that is granted: macOS opens System Settings at
    // Privacy & Security → Accessibility. In an X11 session on Linux that is
    // an X11 session itself, so it asks the session manager for its log-out
    // dialog (where none answers, nothing happens); in a Wayland session the
    // permission is given through the input control's prompt, and this does
    // nothing. Returns at once; the outcome is not reported.
    virtual void askForInputPermission() = 0;
};

// The level the shades are kept at: above every other window of the session.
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

// The system's light or dark appearance, where the system states one.
class Appearance {
public:
    virtual ~Appearance() = default;
    // true for dark, false for light; no value when the system states no
    // preference (then the widget palette decides). Never blocks.
    virtual std::optional<bool> prefersDark() const = 0;
    // Called on the main thread after the stated preference changed.
    // Observers are never removed.
    virtual void addObserver(std::function<void()> observer) = 0;
};

// The notifications the program observes. Registered in this order by the
// start-up code; each backend maps its own session's signals onto them.
enum class SessionNotification {
    WillSleep,
    ScreensDidSleep,
    SessionDidResignActive,
    WillPowerOff,
    ScreenIsLocked,
    ScreensaverDidStart,
    ScreenParametersChanged,
};

class SessionEvents {
public:
    virtual ~SessionEvents() = default;

    // Observers are called on the main thread, in the order they were added,
    // and are never removed. A notification whose source is missing (no
    // session bus, no system bus) simply never arrives.
    virtual void addObserver(SessionNotification notification, std::function<void()> observer) = 0;

    // While set, the system waits for this program before it sleeps or powers
    // off: a WillSleep or WillPowerOff observer runs while the system still
    // waits, and the wait ends once the observers have returned and this has
    // been cleared. macOS always waits for its will-sleep observers, so there
    // it does nothing. On Linux it is a logind delay lock, asked for without
    // blocking and never taken again on its own; without logind it does nothing.
    virtual void setDelaysSleep(bool delay) = 0;
};

std::unique_ptr<Desktop> createDesktop();
// The level of this session's window system.
std::unique_ptr<ShadeLevel> createShadeLevel();
std::unique_ptr<Appearance> createAppearance();
std::unique_ptr<SessionEvents> createSessionEvents();

} // namespace platform
