#include "main/lock/CleaningSession.h"

#include "main/lock/ShadeView.h"
#include "platform/texts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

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

CleaningSession::CleaningSession(const Services &services, std::uint32_t hidSystem)
    : services_(services), hidSystem_(hidSystem)
{
}

std::unique_ptr<CleaningSession> CleaningSession::begin(const Services &services, std::uint32_t hidSystem,
                                                        platform::TapCallback callback, void *userInfo,
                                                        QString *reason)
{
    std::unique_ptr<CleaningSession> session(new CleaningSession(services, hidSystem));
    auto &input = *services.input;
    // Caps Lock is read before input is taken: a change that lands while
    // the tap takes the keyboard (another program's, say) must not become
    // the state the end gives back.
    bool capsLockOn = false;
    input.getCapsLockState(hidSystem, &capsLockOn);
    // The window in front is noted before the shades go up.
    session->previousApp_ = services.desktop->frontmostApplication();
    // The screens are covered before input is taken, and input is taken only
    // once every screen is: a keyboard taken under a shade that never showed
    // would leave a user typing into nothing they can see.
    session->coverScreens();
    if (!session->screensCovered()) {
        *reason = platform::systemTexts().shadeFailure;
        session->takeShadesAway();
        session->previousApp_.reset();
        return nullptr;
    }
    session->tap_ = input.tapCreate(callback, userInfo);
    if (!session->tap_) {
        *reason = platform::systemTexts().lockFailure(input.tapFailure());
        session->takeShadesAway();
        session->previousApp_.reset();
        return nullptr;
    }
    session->tapSource_ = input.createRunLoopSource(*session->tap_);
    input.addToMainRunLoop(*session->tapSource_);
    input.tapEnable(*session->tap_, true);
    session->capsLockWasOn_ = capsLockOn;
    services.desktop->activateIgnoringOtherApps();
    input.hideCursor();
    input.associateMouseAndCursorPosition(false);
    // Sleep and power-off wait until the end has given everything back.
    services.sessionEvents->setDelaysSleep(true);
    session->began_ = true;
    return session;
}

CleaningSession::~CleaningSession()
{
    // A beginning that could not lock has taken nothing and left nothing up.
    if (!began_)
        return;
    auto &input = *services_.input;
    input.tapEnable(*tap_, false);
    input.invalidate(*tap_);
    if (tapSource_)
        input.removeFromMainRunLoop(*tapSource_);
    tapSource_.reset();
    tap_.reset();
    restoreCapsLock();
    takeShadesAway();
    input.associateMouseAndCursorPosition(true);
    input.unhideCursor();
    if (previousApp_) {
        services_.desktop->activate(*previousApp_);
        previousApp_.reset();
    }
    services_.sessionEvents->setDelaysSleep(false);
}

bool CleaningSession::takeInputAgain()
{
    if (services_.input->tapWasFreed(*tap_))
        return false;
    services_.input->tapEnable(*tap_, true);
    return true;
}

void CleaningSession::guardCapsLock()
{
    restoreCapsLock();
    // Timers with this session as their context end with it: a look still
    // waiting would undo a Caps Lock press made just after the unlock.
    QTimer::singleShot(capsLockRecheckMs, this, &CleaningSession::restoreCapsLock);
}

void CleaningSession::restoreCapsLock()
{
    bool capsLockOn = false;
    services_.input->getCapsLockState(hidSystem_, &capsLockOn);
    if (capsLockOn != capsLockWasOn_)
        services_.input->setCapsLockState(hidSystem_, capsLockWasOn_);
}

void CleaningSession::coverScreens()
{
    takeShadesAway();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QWidget *> covered;
    for (QScreen *screen : screens)
        covered.append(makeShade(screen));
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
    shades_ = covered;
}

void CleaningSession::showProgress(int matched)
{
    for (QWidget *window : std::as_const(shades_))
        if (auto *view = qobject_cast<ShadeView *>(window))
            view->setMatched(matched);
}

ShadeView *CleaningSession::makeShade(QScreen *screen)
{
    auto *shade = new ShadeView;
    shade->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    services_.input->setShieldingLevel(*shade);
    shade->createWinId();
    shade->windowHandle()->setScreen(screen);
    shade->setGeometry(screen->geometry());
    return shade;
}

bool CleaningSession::screensCovered() const
{
    return std::all_of(
        shades_.cbegin(), shades_.cend(),
        [this](const QWidget *shade) { return services_.input->isShielding(*shade); });
}

void CleaningSession::takeShadesAway()
{
    for (QWidget *shade : std::as_const(shades_))
        releaseLater(shade);
    shades_.clear();
}
