#include "main/shell/AppDelegate.h"

#include "main/guide/OnboardingWindow.h"
#include "main/installer/Installer.h"
#include "main/lock/CleaningSession.h"
#include "main/lock/UnlockMatcher.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

platform::InputHold *eventTap = nullptr;

namespace {

QAction *makeSeparator(QObject *parent)
{
    auto *separator = new QAction(parent);
    separator->setSeparator(true);
    return separator;
}

} // namespace

AppDelegate::AppDelegate(const PlatformServices &services, QObject *parent)
    : QObject(parent), services_(services), statusItem_(nullptr), menu_(new QMenu),
      startItem_(new QAction(QStringLiteral("Start Quellpad"), this)),
      unlockHint_(new QAction(
          QStringLiteral("Type “") + exitWord() + QStringLiteral("” on the keyboard to unlock"), this)),
      startSeparator_(makeSeparator(this)), loginItem_(new QAction(QStringLiteral("Open at Login"), this)),
      accountItem_(new QAction(QString(), this)), signInOutItem_(new QAction(QString(), this)),
      manageItem_(new QAction(QStringLiteral("Manage Account…"), this)),
      guideItem_(new QAction(QStringLiteral("Getting Started…"), this)),
      account_(*services.secretStore, *services.webAuthentication), hidSystem_(services.input->openCapsLock())
{
}

AppDelegate::~AppDelegate()
{
    stop();
    // The account outlives the guide, which may still listen to a sign-in.
    guide_.reset();
    delete menu_;
}

const QList<QWidget *> &AppDelegate::shadeWindows() const
{
    static const QList<QWidget *> none;
    return cleaning_ ? cleaning_->shades() : none;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // 1. A downloaded copy offers to move itself into the applications
    //    folder; after a move this instance quits and sets nothing up. In
    //    the usual case it only looks at paths and asks nobody.
    if (Installer::offerToMoveIfNeeded(*services_.files, *services_.desktop))
        return;

    // 2. The status item and its menu: the item is on its way to the panel
    //    before anything of the launch waits (the buses of the cleaning
    //    observers, the scheme registration, the keyring).
    wireMenu();

    // 3. What ends cleaning or rebuilds the shades.
    registerCleaningObservers();

    // The browser's redirect after a sign-in must start this copy, wherever
    // the user put it.
    services_.webAuthentication->registerAsCallbackHandler();

    // 4. The account: the guide opens when something is missing, and a stored
    // sign-in is checked against the service in the background.
    hookAccount();
    if (account_.isSignedIn()) {
        refreshInBackground();
        if (!services_.input->hasInputPermission())
            showGuide();
    } else {
        showGuide();
    }

    // Started again (from the application menu, say, on a desktop whose
    // panel shows no tray icons): the guide opens as "Getting Started…" does.
    QPointer<AppDelegate> self(this);
    services_.webAuthentication->setReopenHandler([self] {
        if (self)
            self->openGuide();
    });

    // 5. What the idle program holds of its files, noted once the launch is
    //    through, so that a cleaning's end gives back only what cleaning
    //    brought in. A start never waits for it: it is taken here or not at
    //    all.
    QTimer::singleShot(0, this, [this] {
        if (services_.filePages)
            services_.filePages->noteIdle();
    });
}

void AppDelegate::hookAccount()
{
    QPointer<AppDelegate> self(this);
    account_.onChange = [self] {
        if (!self)
            return;
        // The menu is brought up to date now, not only as it opens: a panel
        // that draws it in its own process sizes it from what it last heard
        // before it asks for changes, and would show the old items first.
        self->updateMenuOutsideCleaning();
        if (!self->account_.isSignedIn())
            self->showGuide();
    };
}

void AppDelegate::refreshInBackground()
{
    // Runs on its own: cleaning neither waits for it nor ends with it. A
    // refused token signs out, and the change listener opens the guide.
    QPointer<AppDelegate> self(this);
    account_.refresh([self] {
        // A new e-mail address changes the menu's width.
        if (self)
            self->updateMenuOutsideCleaning();
    });
}

void AppDelegate::updateMenuOutsideCleaning()
{
    // The update reads the keyring, which may keep the main loop waiting
    // for its bound: not while the loop serves a cleaning. Its stop brings
    // the menu up to date instead.
    if (eventTap) {
        menuStale_ = true;
        return;
    }
    menuNeedsUpdate();
}

void AppDelegate::showGuide(std::optional<OnboardingStep> step)
{
    if (!guide_) {
        QPointer<AppDelegate> self(this);
        guide_ = std::make_unique<OnboardingWindow>(
            account_, OnboardingServices{services_.input, services_.desktop, services_.loginItem}, [self] {
                if (self)
                    self->start();
            });
    }
    guide_->setStatusItemMissing(statusItemMissing_);
    guide_->present(step);
}

void AppDelegate::registerCleaningObservers()
{
    using platform::SessionNotification;
    QPointer<AppDelegate> self(this);
    auto callStop = [self] {
        if (self)
            self->stop();
    };
    auto &events = *services_.sessionEvents;
    for (auto notification : {SessionNotification::WillSleep, SessionNotification::ScreensDidSleep,
                              SessionNotification::SessionDidResignActive, SessionNotification::WillPowerOff,
                              SessionNotification::ScreenIsLocked, SessionNotification::ScreensaverDidStart})
        events.addObserver(notification, callStop);
    events.addObserver(SessionNotification::ScreenParametersChanged, [self] {
        if (self)
            self->screensChanged();
    });
}
