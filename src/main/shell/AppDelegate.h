#pragma once

// The application delegate: one per run, alive for the whole run. It owns the
// status item and menu, the one Account of the run and all cleaning state.
//
// Its member functions are defined by topic: AppDelegate.cpp (creation and
// launch), AppDelegateCleaning.cpp (the input lock), AppDelegateMenu.cpp
// (the status item, its menu and Open at Login).

#include "main/account/Account.h"
#include "main/guide/OnboardingStep.h"
#include "main/shell/PlatformServices.h"
#include "platform/input.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class OnboardingWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class AppDelegate;
class CleaningSession;

// The input hold while cleaning runs, none otherwise: the mark of the mode.
// The cleaning owns it.
extern platform::InputHold *eventTap;

// The hold's handler: swallows every event, hands key downs and modifier
// changes to the delegate, and takes input again when the system switched
// the hold off. The delegate is not owned and may be null.
platform::EventFate swallowInput(std::uint32_t type, platform::InputEvent &event, AppDelegate *delegate);

class AppDelegate : public QObject {
    Q_OBJECT

public:
    // How long a launch waits for a panel to show the status item before
    // the guide says that none will.
    static constexpr int statusItemPatienceMs = 5000;

    // The services are borrowed and must outlive the delegate.
    explicit AppDelegate(const PlatformServices &services, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();

    // Cleaning.
    void start();
    void stop();
    void screensChanged();
    void keyPressed(platform::InputEvent &event);
    // The system switched the hold off (or its watchdog freed input).
    void holdSwitchedOff();

    // Menu actions.
    void manageAccount();
    void signInOrOut();
    void openGuide();
    void toggleOpenAtLogin();
    void menuNeedsUpdate();
    // Opens the status menu at the status item, as a click on it does.
    void openMenuAtStatusItem();

    // Opens the Getting Started guide at the step given, or at the one the
    // guide picks from the account and the permission when none is given.
    void showGuide(std::optional<OnboardingStep> step = std::nullopt);

    // Read access for tests and the benchmark.
    const QList<QWidget *> &shadeWindows() const;
    const QString &typedCharacters() const { return typed_; }
    QMenu *statusMenu() const { return menu_; }
    QSystemTrayIcon *statusIcon() const { return statusItem_; }
    OnboardingWindow *guideWindow() const { return guide_.get(); }

private:
    void wireMenu();
    void registerCleaningObservers();
    void hookAccount();
    void refreshInBackground();
    void updateMenuOutsideCleaning();
    // Gives back the pages of files a cleaning brought in, once it is over.
    void releaseCleaningPages();

    PlatformServices services_;

    // Declaration order is the order of creation, but for the status item:
    // it is made at launch, once the desktop can show it (see wireMenu).
    QSystemTrayIcon *statusItem_;
    QMenu *menu_;
    QAction *startItem_;
    QAction *unlockHint_;
    QAction *startSeparator_;
    QAction *loginItem_;
    QAction *accountItem_;
    QAction *signInOutItem_;
    QAction *manageItem_;
    QAction *guideItem_;
    Account account_;
    // Made on first use, then kept: closing it only hides it.
    std::unique_ptr<OnboardingWindow> guide_;
    // The cleaning that runs, none while idle.
    std::unique_ptr<CleaningSession> cleaning_;
    QString typed_;
    // Caps Lock, opened once for the whole run; none when it cannot be
    // reached (its state then reads as off).
    std::unique_ptr<platform::CapsLock> hidSystem_;
    // No panel has shown the status item within statusItemPatienceMs.
    bool statusItemMissing_ = false;
    // The account changed while cleaning ran: the menu is updated at its end.
    bool menuStale_ = false;
};
