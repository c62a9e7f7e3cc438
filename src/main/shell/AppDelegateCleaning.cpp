// The input lock: start and stop of cleaning, the tap callback, the
// caps-lock guard and the shade windows.

#include "main/shell/AppDelegate.h"

#include "main/guide/OnboardingWindow.h"
#include "main/lock/ExitWord.h"
#include "main/lock/ShadeView.h"
#include "main/lock/UnlockMatcher.h"
#include "main/shell/Alert.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The service that made eventTap, so the callback can switch it on again
// without a delegate at hand.
platform::InputControl *eventTapInput = nullptr;

constexpr int capsLockRecheckMs = 150;

// A window taken off the screen may still be on the call stack (a key that
// completed the word is being delivered through the tap's hook), so its
// memory goes once control is back in the event loop.
void releaseLater(QWidget *window)
{
    window->hide();
    window->deleteLater();
}

} // namespace

platform::InputEvent *swallowInput(platform::TapProxy *, std::uint32_t type, platform::InputEvent *event,
                                   void *userInfo)
{
    if (type == platform::TapDisabledByTimeout || type == platform::TapDisabledByUserInput) {
        if (!eventTap || !eventTapInput)
            return event;
        // The watchdog gave input back and took the shades away while this
        // program stood still: to the user cleaning has ended, so it ends
        // here too, rather than taking input back behind their back.
        if (eventTapInput->tapWasFreed(*eventTap)) {
            if (userInfo)
                static_cast<AppDelegate *>(userInfo)->stop();
            return event;
        }
        eventTapInput->tapEnable(*eventTap, true);
        return event;
    }
    if ((type == platform::KeyDown || type == platform::FlagsChanged) && userInfo && event)
        static_cast<AppDelegate *>(userInfo)->keyPressed(*event);
    return nullptr;
}

void AppDelegate::start()
{
    if (eventTap)
        return;
    // Cleaning needs an account and the permission; the guide shows the way
    // to whichever is missing, sign-in first.
    if (!account.isSignedIn()) {
        showGuide(OnboardingStep::signIn);
        return;
    }
    // Signed in, the profile is refreshed whatever follows. Its keyring read
    // comes now, before input is taken: a keyring that stops answering may
    // keep the main loop waiting for its bound, which a cleaning's loop must
    // never do. The request itself runs on its own.
    refreshInBackground();
    if (!OnboardingWindow::hasPermission(*services_.input)) {
        showGuide(OnboardingStep::permission);
        return;
    }

    auto &input = *services_.input;
    // Caps Lock is read before input is taken: a change that lands while
    // the tap takes the keyboard (another program's, say) must not become
    // the state the stop gives back.
    bool capsLockOn = false;
    input.getCapsLockState(hidSystem, &capsLockOn);
    // The window in front is noted before the shades go up.
    previousApp = services_.desktop->frontmostApplication();
    // The screens are covered before input is taken, and input is taken only
    // once every screen is: a keyboard taken under a shade that never showed
    // would leave a user typing into nothing they can see.
    coverScreens();
    if (!screensCovered()) {
        abandonStart(platform::systemTexts().shadeFailure);
        return;
    }
    auto tap = input.tapCreate(swallowInput, this);
    if (!tap) {
        abandonStart(platform::systemTexts().lockFailure(input.tapFailure()));
        return;
    }

    eventTap = std::move(tap);
    eventTapInput = &input;
    tapSource = input.createRunLoopSource(*eventTap);
    input.addToMainRunLoop(*tapSource);
    input.tapEnable(*eventTap, true);
    typed.clear();
    capsLockWasOn = capsLockOn;
    // What this cleaning schedules (the caps-lock re-checks) goes with it.
    cleaningScope = new QObject(this);
    services_.desktop->activateIgnoringOtherApps();
    input.hideCursor();
    input.associateMouseAndCursorPosition(false);
    // Sleep and power-off wait until stop has given everything back.
    services_.sessionEvents->setDelaysSleep(true);
}

void AppDelegate::stop()
{
    if (!eventTap)
        return;
    auto &input = *services_.input;
    input.tapEnable(*eventTap, false);
    input.invalidate(*eventTap);
    if (tapSource)
        input.removeFromMainRunLoop(*tapSource);
    eventTap.reset();
    tapSource.reset();
    eventTapInput = nullptr;
    // A re-check still waiting would undo a Caps Lock press made just after
    // the unlock.
    delete cleaningScope;
    cleaningScope = nullptr;
    restoreCapsLock();

    for (QWidget *shade : std::as_const(shades))
        releaseLater(shade);
    shades.clear();
    input.associateMouseAndCursorPosition(true);
    input.unhideCursor();
    if (previousApp) {
        services_.desktop->activate(*previousApp);
        previousApp.reset();
    }
    services_.sessionEvents->setDelaysSleep(false);
    if (menuStale) {
        menuStale = false;
        QTimer::singleShot(0, this, &AppDelegate::menuNeedsUpdate);
    }
    // With no tray on the desktop the guide is the program's only surface:
    // it comes back once cleaning has ended.
    if (statusItemMissing) {
        QTimer::singleShot(
            0, this,
            [this] {
                if (!eventTap && statusItemMissing)
                    showGuide();
            });
    }
    // Once this one has given everything back, not while the unlock is
    // being handled.
    QTimer::singleShot(0, this, &AppDelegate::releaseCleaningPages);
}

bool AppDelegate::screensCovered() const
{
    return std::all_of(
        shades.cbegin(), shades.cend(),
        [this](const QWidget *shade) { return services_.input->isShielding(*shade); });
}

void AppDelegate::abandonStart(const QString &reason)
{
    for (QWidget *shade : std::as_const(shades))
        releaseLater(shade);
    shades.clear();
    previousApp.reset();
    services_.desktop->activateIgnoringOtherApps();
    runAlert(*services_.desktop, QStringLiteral("Quellpad couldn't lock the keyboard"), reason);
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

void AppDelegate::coverScreens()
{
    for (QWidget *shade : std::as_const(shades))
        releaseLater(shade);
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QWidget *> covered;
    for (QScreen *screen : screens)
        covered.append(makeShadeWindow(screen));
    // Every window exists before the first is mapped, and each is announced
    // before any is shown: a window system that can put a shade's black up
    // at once does so for all of them, ahead of the toolkit's showing of
    // each, which may wait on the window system.
    for (QWidget *shade : std::as_const(covered)) {
        QEvent announce(QEvent::ShowWindowRequest);
        QCoreApplication::sendEvent(shade, &announce);
    }
    for (QWidget *shade : std::as_const(covered)) {
        shade->show();
        shade->raise();
    }
    shades = covered;
}

ShadeView *AppDelegate::makeShadeWindow(QScreen *screen)
{
    auto *shade = new ShadeView;
    shade->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    services_.input->setShieldingLevel(*shade);
    shade->createWinId();
    shade->windowHandle()->setScreen(screen);
    shade->setGeometry(screen->geometry());
    return shade;
}

void AppDelegate::screensChanged()
{
    if (!shades.isEmpty())
        coverScreens();
}

void AppDelegate::keyPressed(platform::InputEvent &event)
{
    if (event.type() == platform::FlagsChanged) {
        restoreCapsLock();
        // The system changes the lock state again when the key comes up, so
        // look once more a moment later; every modifier change adds one.
        if (cleaningScope)
            QTimer::singleShot(capsLockRecheckMs, cleaningScope, [this] { restoreCapsLock(); });
        return;
    }

    const UnlockStep step =
        unlockStep(typed, exitWord(), event.charactersIgnoringModifiers(), event.latinCharacters());
    typed = step.typed;
    if (step.unlock) {
        stop();
        return;
    }
    for (QWidget *window : std::as_const(shades))
        if (auto *view = qobject_cast<ShadeView *>(window))
            view->setMatched(step.matched);
}

void AppDelegate::restoreCapsLock()
{
    bool capsLockOn = false;
    services_.input->getCapsLockState(hidSystem, &capsLockOn);
    if (capsLockOn != capsLockWasOn)
        services_.input->setCapsLockState(hidSystem, capsLockWasOn);
}
