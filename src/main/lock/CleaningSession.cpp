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
// completed the word is being delivered through the hold's hook), so its
// memory goes once control is back in the event loop.
void releaseLater(QWidget *window)
{
    window->hide();
    window->deleteLater();
}

} // namespace

CleaningSession::CleaningSession(const Services &services, platform::CapsLock *capsLock)
    : services_(services), capsLock_(capsLock)
{
}

std::unique_ptr<CleaningSession> CleaningSession::begin(const Services &services,
                                                        platform::CapsLock *capsLock,
                                                        platform::InputHandler handler, QString *reason)
{
    std::unique_ptr<CleaningSession> session(new CleaningSession(services, capsLock));
    auto &input = *services.input;
    // Caps Lock is read before input is taken: a change that lands while
    // the hold takes the keyboard (another program's, say) must not become
    // the state the end gives back.
    const bool capsLockOn = session->capsLockIsOn();
    // The window in front is noted before the shades go up.
    session->previousApp_ = services.desktop->frontmostApplication();
    // The screens are covered before input is taken, and input is taken only
    // once every screen is: a keyboard taken under a shade that never showed
    // would leave a user typing into nothing they can see.
    session->coverScreens();
    if (!session->screensCovered()) {
        *reason = platform::systemTexts().shadeFailure;
        session->takeShadesAway();
        return nullptr;
    }
    session->hold_ = input.holdInput(std::move(handler));
    if (!session->hold_) {
        *reason = platform::systemTexts().lockFailure(input.holdFailure());
        session->takeShadesAway();
        return nullptr;
    }
    session->capsLockWasOn_ = capsLockOn;
    services.desktop->activateIgnoringOtherApps();
    input.setCursorHidden(true);
    input.keepPointerStill(true);
    // Sleep and power-off wait until the end has given everything back.
    services.sessionEvents->setDelaysSleep(true);
    return session;
}

CleaningSession::~CleaningSession()
{
    // A beginning that could not hold input has taken nothing and left
    // nothing up.
    if (!hold_)
        return;
    auto &input = *services_.input;
    hold_.reset();
    restoreCapsLock();
    takeShadesAway();
    input.keepPointerStill(false);
    input.setCursorHidden(false);
    if (previousApp_)
        services_.desktop->activate(*previousApp_);
    services_.sessionEvents->setDelaysSleep(false);
}

bool CleaningSession::takeInputAgain()
{
    return hold_->takeAgain();
}

void CleaningSession::guardCapsLock()
{
    restoreCapsLock();
    // Timers with this session as their context end with it: a look still
    // waiting would undo a Caps Lock press made just after the unlock.
    QTimer::singleShot(capsLockRecheckMs, this, &CleaningSession::restoreCapsLock);
}

bool CleaningSession::capsLockIsOn() const
{
    return capsLock_ && capsLock_->isOn();
}

void CleaningSession::restoreCapsLock()
{
    if (capsLockIsOn() != capsLockWasOn_ && capsLock_)
        capsLock_->set(capsLockWasOn_);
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
    services_.shadeLevel->keepAbove(*shade);
    shade->createWinId();
    shade->windowHandle()->setScreen(screen);
    shade->setGeometry(screen->geometry());
    return shade;
}

bool CleaningSession::screensCovered() const
{
    return std::all_of(
        shades_.cbegin(), shades_.cend(),
        [this](const QWidget *shade) { return services_.shadeLevel->covers(*shade); });
}

void CleaningSession::takeShadesAway()
{
    for (QWidget *shade : std::as_const(shades_))
        releaseLater(shade);
    shades_.clear();
}
