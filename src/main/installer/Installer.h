#pragma once

// The offer at launch to move a downloaded copy into the applications
// folder, and the relaunch from there.

#include "platform/files.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
class Desktop;
} // namespace platform

namespace Installer {

// The user's answer to the offer.
struct OfferAnswer {
    bool move = false;         // "Move to Applications" was chosen
    bool dontAskAgain = false; // the suppression check box was ticked
};

// The modal offer, with this informative text, brought to the front once
// shown: at launch no other window of the program is there to activate.
OfferAnswer showOffer(platform::Desktop &desktop, const QString &informativeText);
// The modal error alert, with this informative text, brought to the front too.
void showError(platform::Desktop &desktop, const QString &informativeText);
// Asks the application to quit once its event loop runs.
void terminateApplication();

// What the user sees and how this instance ends. The defaults show the real
// alerts and quit the application; tests answer in their place.
struct Ui {
    std::function<OfferAnswer(platform::Desktop &desktop, const QString &informativeText)> offer = showOffer;
    std::function<void(platform::Desktop &desktop, const QString &informativeText)> error = showError;
    std::function<void()> terminate = terminateApplication;
};

// Called first at launch, before anything else is set up. True when the copy
// in the applications folder was made and its start has been handed to the
// relaunch command; this instance has then been asked to quit, and the caller
// returns at once and sets nothing up. False in every other case, after any
// error has been shown; the caller goes on with its start-up.
bool offerToMoveIfNeeded(platform::Files &files, platform::Desktop &desktop, const Ui &ui = {});

// The POSIX shell's single-quoting: one shell word, whatever the text holds.
QString quote(const QString &text);

// The shell command that waits for process pid to exit, then starts the
// program with the platform's tools and, when a volume is given, detaches it
// a second later.
QString relaunchCommand(std::int64_t pid, const QString &program, const std::optional<QString> &ejecting,
                        const platform::ShellTools &tools);

// Hands the start of the bundle at this path (and the detaching of the
// volume, when given) to a shell that outlives this process, then ends this
// instance through terminate. A shell that cannot be started is not
// reported: the instance ends all the same.
void relaunch(platform::Files &files, const QString &bundlePath, const std::optional<QString> &ejecting,
              const std::function<void()> &terminate);

} // namespace Installer
