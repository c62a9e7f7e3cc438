/*
 * Supplies the Linux wording for the program's system-dependent texts as one table, handed out by
 * reference. Most entries are fixed strings, but the lock failure entry is a pointer to a
 * function, so that message is picked when a failure is known.
 */
#include "platform/texts.h"

namespace platform {

namespace {

QString linuxLockFailure(TapFailure failure)
{
    switch (failure) {
    case TapFailure::notPermitted:
        return QStringLiteral("Quellpad can lock the keyboard only in an X11 session. Log out, choose an X11 "
                              "(Xorg) session at the login screen, and try again.");
    case TapFailure::inputHeld:
        return QStringLiteral("Another program is holding the keyboard or pointer, such as an open menu or a "
                              "screen locker. Close it and try again.");
    // Leaves the switch instead of returning, so this case and a value outside the enumerators
    // both end at the general message below.
    case TapFailure::other:
        break;
    }
    return QStringLiteral("Quellpad couldn't take the keyboard and pointer from the X server.");
}

} // namespace

const SystemTexts &systemTexts()
{
    // Built on the first call and shared by later ones, so callers may keep the reference while
    // the program runs. Entries are matched by position: swapping two neighbouring strings still
    // compiles but shows the wrong text.
    static const SystemTexts texts{
        QStringLiteral("What you type while cleaning never leaves this computer."),
        QStringLiteral("Keeps Quellpad in your panel after you restart. Change it any time from the menu."),
        QStringLiteral("↑ Quellpad lives up here, in your panel"),
        QStringLiteral("Start Quellpad automatically when you log in, so it's always in your panel."),
        &linuxLockFailure,
        QStringLiteral("Move it into the Applications folder in your home folder instead.\n\n"),
        QStringLiteral("One more step: an X11 session"),
        QStringLiteral(
            "Quellpad pauses your keyboard and trackpad through X11, which a Wayland session does not "
            "allow. Your system can start an X11 session instead."),
        {QStringLiteral("Click “Log Out” below."),
         QStringLiteral("At the login screen, choose the session marked Xorg or X11."),
         QStringLiteral("Log in — Quellpad opens and this window updates by itself.")},
        QStringLiteral("Log Out"),
    };
    return texts;
}

} // namespace platform
