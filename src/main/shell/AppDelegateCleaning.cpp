// The input lock as the delegate runs it: the checks before a cleaning, its
// start and stop around a CleaningSession, the hold's handler, and the unlock
// word's letters.

#include "main/shell/AppDelegate.h"

#include "main/guide/OnboardingWindow.h"
#include "main/lock/CleaningSession.h"
#include "main/lock/UnlockMatcher.h"
#include "main/shell/Alert.h"

#include <QTimer>

platform::EventFate swallowInput(std::uint32_t type, platform::InputEvent &event, AppDelegate *delegate)
{
    if (type == platform::HoldSwitchedOff || type == platform::HoldSwitchedOffByUser) {
        if (eventTap && delegate)
            delegate->holdSwitchedOff();
        return platform::EventFate::pass;
    }
    if ((type == platform::KeyDown || type == platform::FlagsChanged) && delegate)
        delegate->keyPressed(event);
    return platform::EventFate::swallow;
}

void AppDelegate::holdSwitchedOff()
{
    // The watchdog gave input back and took the shades away while this
    // program stood still: to the user cleaning has ended, so it ends here
    // too, rather than taking input back behind their back.
    if (cleaning_ && !cleaning_->takeInputAgain())
        stop();
}

void AppDelegate::start()
{
    if (eventTap)
        return;
    // Cleaning needs an account and the permission; the guide shows the way
    // to whichever is missing, sign-in first.
    if (!account_.isSignedIn()) {
        showGuide(OnboardingStep::signIn);
        return;
    }
    // Signed in, the profile is refreshed whatever follows. Its keyring read
    // comes now, before input is taken: a keyring that stops answering may
    // keep the main loop waiting for its bound, which a cleaning's loop must
    // never do. The request itself runs on its own.
    refreshInBackground();
    if (!services_.input->hasInputPermission()) {
        showGuide(OnboardingStep::permission);
        return;
    }

    QString reason;
    cleaning_ = CleaningSession::begin(
        {services_.input, services_.shadeLevel, services_.desktop, services_.sessionEvents}, hidSystem_.get(),
        [this](std::uint32_t type, platform::InputEvent &event) { return swallowInput(type, event, this); },
        &reason);
    if (!cleaning_) {
        services_.desktop->activateIgnoringOtherApps();
        runAlert(*services_.desktop, QStringLiteral("Quellpad couldn't lock the keyboard"), reason);
        return;
    }
    eventTap = &cleaning_->hold();
    typed_.clear();
}

void AppDelegate::stop()
{
    if (!eventTap)
        return;
    eventTap = nullptr;
    // Input, Caps Lock, the screens, the pointer and the window in front
    // come back as the cleaning ends.
    cleaning_.reset();
    if (menuStale_) {
        menuStale_ = false;
        QTimer::singleShot(0, this, &AppDelegate::menuNeedsUpdate);
    }
    // With no tray on the desktop the guide is the program's only surface:
    // it comes back once cleaning has ended.
    if (statusItemMissing_) {
        QTimer::singleShot(
            0, this,
            [this] {
                if (!eventTap && statusItemMissing_)
                    showGuide();
            });
    }
    // Once this one has given everything back, not while the unlock is
    // being handled.
    QTimer::singleShot(0, this, &AppDelegate::releaseCleaningPages);
}

void AppDelegate::releaseCleaningPages()
{
    // A start that came first keeps everything it draws with.
    if (eventTap)
        return;
    // The text drawing read in code and fonts the idle program does not
    // use: only the next cleaning's drawing reads them again, from the
    // system's file cache. Where no other program maps the same libraries
    // and fonts, those pages are this program's alone (3.5 to 4 MiB of USS
    // after a cleaning on two monitors); the font engines, idle threads and
    // freed heap it holds beside them come to less than 1 MiB and stay for
    // the next one.
    if (services_.filePages)
        services_.filePages->releaseSinceIdle();
}

void AppDelegate::screensChanged()
{
    if (cleaning_)
        cleaning_->coverScreens();
}

void AppDelegate::keyPressed(platform::InputEvent &event)
{
    if (!cleaning_)
        return;
    if (event.type() == platform::FlagsChanged) {
        cleaning_->guardCapsLock();
        return;
    }

    const UnlockStep step =
        unlockStep(typed_, exitWord(), event.charactersIgnoringModifiers(), event.latinCharacters());
    typed_ = step.typed;
    if (step.unlock) {
        stop();
        return;
    }
    cleaning_->showProgress(step.matched);
}
