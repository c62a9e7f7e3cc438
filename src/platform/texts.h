#pragma once

// The few user-visible texts that name things of the system the program runs
// on (its settings application, its file manager, the place the status item
// lives, the kind of computer). Every backend supplies its own; all other
// texts of the program are the same everywhere.

#include <QString>
#include <QStringList>

namespace platform {

// Why holdInput came back empty, as far as the backend can tell.
enum class HoldFailure {
    // The system does not let this program hold input here (macOS: no
    // Accessibility permission; Linux: a Wayland session).
    notPermitted,
    // Another program holds the keyboard or pointer (an open menu, a
    // screen locker).
    inputHeld,
    // Anything else.
    other,
};

struct SystemTexts {
    // The guide's promise under its sign-in buttons.
    QString promise;
    // Tooltip of the guide's "Open Quellpad when I log in" row.
    QString loginRowTooltip;
    // Caption under the guide's miniature status bar.
    QString statusBarHintCaption;
    // Tooltip of the menu's "Open at Login" item.
    QString openAtLoginTooltip;
    // Informative text of the alert shown when cleaning cannot start.
    QString (*lockFailure)(HoldFailure failure);
    // Informative text of the same alert when the shades could not cover
    // every screen: then no input is taken.
    QString shadeFailure;
    // What the done step says when no panel shows the status item.
    QString noTrayNotice;
    // Informative text of the installer's error alert, before the reason.
    QString installerErrorLead;
    // Why a downloaded copy is better moved, after "It's running from <folder>. ".
    QString installerMoveReason;
    // Texts that name the pointing surface: the shade's line under the
    // title, the guide's tagline and the done step's second instruction.
    QString shadeLockedLine;
    QString guideTagline;
    QString doneWipeInstruction;

    // The guide's permission step: what is missing, how to get it, and the
    // button that takes the user there (Desktop::askForInputPermission).
    QString permissionTitle;
    QString permissionExplanation;
    QStringList permissionInstructions;
    QString permissionButton;
};

// The texts of the backend this program was built with.
const SystemTexts &systemTexts();

} // namespace platform
