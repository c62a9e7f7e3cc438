/*
 * Supplies the user-facing wording that differs with how input is taken on Linux: through X11
 * grabs or through the kernel's input devices. systemTexts() asks for the session type on each
 * call and returns one of two tables, each built on first use and kept until the program ends. The
 * Wayland table takes the wording both share from the X11 table, so asking for it builds the X11
 * one first. Lock failures are worded later, by a function each table points to, because the cause
 * is known only when a hold fails.
 */
#include "platform/texts.h"

#include "platform/linux/displayserver/WaylandSession.h"

namespace platform {

namespace {

// Goes into the same slot of SystemTexts as evdevLockFailure, so the two must keep the same
// signature. Each cause with a remedy of its own returns from the switch.
QString linuxLockFailure(HoldFailure failure)
{
    switch (failure) {
    case HoldFailure::notPermitted:
        return QStringLiteral("Quellpad can lock the keyboard only in an X11 session. Log out, choose an X11 "
                              "(Xorg) session at the login screen, and try again.");
    case HoldFailure::inputHeld:
        return QStringLiteral("Another program is holding the keyboard or pointer, such as an open menu or a "
                              "screen locker. Close it and try again.");
    // Leaves the switch for the general sentence at the end. Without a default label, a compiler
    // that checks switches can report a HoldFailure value added later and not handled here.
    case HoldFailure::other:
        break;
    }
    return QStringLiteral("Quellpad couldn't take the keyboard and pointer from the X server.");
}

// Below the display server (Wayland sessions): the kernel's devices.
QString evdevLockFailure(HoldFailure failure)
{
    switch (failure) {
    case HoldFailure::notPermitted:
        return QStringLiteral(
            "Quellpad needs access to your keyboard and touchpad devices. Open Getting Started "
            "to allow it.");
    case HoldFailure::inputHeld:
        return QStringLiteral(
            "Another program is holding your keyboard or touchpad. Close it and try again.");
    case HoldFailure::other:
        break;
    }
    return QStringLiteral("Quellpad couldn't take your keyboard and touchpad devices.");
}

// GNOME Shell shows no tray of its own; an extension adds one.
QString noTrayNotice()
{
    // The variable can be a list separated by colons, so this searches inside it: "ubuntu:GNOME"
    // matches, "KDE" does not. When it is unset the string is empty, nothing matches, and the
    // general panel advice is given.
    const bool gnome =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
    if (gnome)
        return QStringLiteral(
            "Your desktop shows no tray icons, so Quellpad's icon can't appear in your panel. "
            "Turn on the “AppIndicator and KStatusNotifierItem Support” extension in "
            "Extensions, and the icon appears by itself. Until then, start cleaning here.");
    return QStringLiteral(
        "Your panel has no tray for icons, so Quellpad's icon can't appear there. Add a "
        "system tray (status notifier) to your panel, and the icon appears by itself. Until "
        "then, start cleaning here.");
}

const SystemTexts &x11Texts()
{
    // The values are matched to the fields of SystemTexts by position, so a new or moved field
    // needs the same change here and in evdevTexts(); two strings swapped would still compile.
    // noTrayNotice() is called once, while the table is built, so a later change of the
    // environment does not alter the notice.
    static const SystemTexts texts{
        QStringLiteral("What you type while cleaning never leaves this computer."),
        QStringLiteral("Keeps Quellpad in your panel after you restart. Change it any time from the menu."),
        QStringLiteral("Quellpad lives in your panel"),
        QStringLiteral("Start Quellpad automatically when you log in, so it's always in your panel."),
        &linuxLockFailure,
        QStringLiteral("Quellpad couldn't cover your screens, so it left your keyboard alone. Check that "
                       "your session can show X11 windows (in a Wayland session: XWayland) and try again."),
        noTrayNotice(),
        QStringLiteral("Move it into the Applications folder in your home folder instead.\n\n"),
        // A portable copy is a folder or an AppImage, not a disk image:
        // nothing is ejected.
        QStringLiteral(
            "Moving it keeps it working after you clear out your downloads and lets it open at login."),
        QStringLiteral("Your keyboard and touchpad are locked. Wipe away."),
        QStringLiteral("Wipe your keyboard and touchpad\nwithout typing a thing."),
        QStringLiteral("Wipe your keyboard and touchpad — nothing will register."),
        QStringLiteral("One more step: an X11 session"),
        QStringLiteral(
            "Quellpad pauses your keyboard and touchpad through X11, which a Wayland session does not "
            "allow. Your system can start an X11 session instead."),
        {QStringLiteral("Click “Log Out” below."),
         QStringLiteral("At the login screen, choose the session marked Xorg or X11."),
         QStringLiteral("Log in — Quellpad opens and this window updates by itself.")},
        QStringLiteral("Log Out"),
    };
    return texts;
}

const SystemTexts &evdevTexts()
{
    // A reference is enough, as the X11 table is itself static. Wording changed there changes here
    // too, except for the lock failures and the permission step: its title, explanation, steps and
    // button.
    const SystemTexts &common = x11Texts();
    static const SystemTexts texts{
        common.promise,
        common.loginRowTooltip,
        common.statusBarHintCaption,
        common.openAtLoginTooltip,
        &evdevLockFailure,
        common.shadeFailure,
        common.noTrayNotice,
        common.installerErrorLead,
        common.installerMoveReason,
        common.shadeLockedLine,
        common.guideTagline,
        common.doneWipeInstruction,
        QStringLiteral("One more step: allow input access"),
        QStringLiteral(
            "Quellpad needs to read your keyboard and touchpad devices to pause them while you clean. "
            "Your system asks for your password once, and you can take it back any time."),
        {QStringLiteral("Click “Allow Input Access” below."),
         QStringLiteral("Enter your password when your system asks."),
         QStringLiteral("Come back here — this window updates by itself.")},
        QStringLiteral("Allow Input Access"),
    };
    return texts;
}

} // namespace

// The session decides which backend takes input (Backend.cpp asks the same
// question), and so which words describe its permission.
const SystemTexts &systemTexts()
{
    // The choice is not stored here, so callers get whichever table fits the answer at that
    // moment; a reference obtained earlier stays valid but keeps its wording.
    return isWaylandSession() ? evdevTexts() : x11Texts();
}

} // namespace platform
