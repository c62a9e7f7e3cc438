// The status item, its menu and the small actions behind the items.

#include "main/shell/AppDelegate.h"

#include "main/guide/OnboardingWindow.h"
#include "main/guide/ShownText.h"
#include "main/shell/Alert.h"
#include "main/shell/KeyboardGlyph.h"
#include "main/shell/MenuShortcut.h"
#include "platform/texts.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// A menu reads "&" as the mark of a shortcut letter; a text of the user's shows it.
QString menuText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

void AppDelegate::wireMenu()
{
    connect(startItem_, &QAction::triggered, this, &AppDelegate::start);
    connect(loginItem_, &QAction::triggered, this, &AppDelegate::toggleOpenAtLogin);
    loginItem_->setToolTip(platform::systemTexts().openAtLoginTooltip);
    loginItem_->setCheckable(true);
    connect(signInOutItem_, &QAction::triggered, this, &AppDelegate::signInOrOut);
    connect(manageItem_, &QAction::triggered, this, &AppDelegate::manageAccount);
    connect(guideItem_, &QAction::triggered, this, &AppDelegate::openGuide);

    accountItem_->setEnabled(false);
    unlockHint_->setEnabled(false);

    menu_->setToolTipsVisible(true);
    menu_->addAction(startItem_);
    menu_->addAction(unlockHint_);
    menu_->addAction(startSeparator_);
    menu_->addAction(accountItem_);
    menu_->addAction(manageItem_);
    menu_->addAction(signInOutItem_);
    menu_->addSeparator();
    menu_->addAction(guideItem_);
    menu_->addAction(loginItem_);
    QAction *quitItem = menu_->addAction(QStringLiteral("Quit Quellpad"));
    // The menu's own key: it quits while the menu is open, not from any
    // window of the program.
    const QKeySequence quitKey(Qt::CTRL | Qt::Key_Q);
    new MenuShortcut(menu_, quitItem, quitKey);
    connect(quitItem, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    connect(menu_, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);

    // Created before a panel (or the desktop's tray extension) is there, the
    // icon could stay invisible for good, so it waits for one.
    QPointer<AppDelegate> self(this);
    // A desktop with no tray at all (GNOME without its extension) would
    // leave a program nobody can reach: after a while the guide says so, and
    // offers its own way to start.
    QTimer::singleShot(
        statusItemPatienceMs, this,
        [self] {
            if (self && !self->statusItem_) {
                self->statusItemMissing_ = true;
                // Not over a cleaning: the guide comes once it has ended.
                if (!eventTap)
                    self->showGuide();
            }
        });
    services_.desktop->whenStatusItemCanShow([self, quitItem, quitKey] {
        if (!self)
            return;
        self->statusItemMissing_ = false;
        if (self->guide_)
            self->guide_->setStatusItemMissing(false);
        // A menu the panel draws itself never gives the program its keys:
        // it shows no key that would do nothing.
        if (self->services_.desktop->statusMenuShortcutsWork())
            quitItem->setShortcut(quitKey);
        self->statusItem_ = new QSystemTrayIcon(self);
        self->statusItem_->setContextMenu(self->menu_);
        // A click opens the menu too, as the status item's does on macOS.
        connect(self->statusItem_, &QSystemTrayIcon::activated, self,
                [self = self.data()](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        self->openMenuAtStatusItem();
                });
        self->statusItem_->setIcon(keyboardGlyph());
        self->statusItem_->setToolTip(QStringLiteral("Quellpad"));
        self->statusItem_->show();
        // Some tray hosts show the menu without asking first; keep it
        // current. Only now: the icon is on its way to the panel before
        // anything waits on the keyring.
        self->menuNeedsUpdate();
    });
}

void AppDelegate::openMenuAtStatusItem()
{
    if (menu_->isVisible())
        return;
    // An XEmbed tray icon knows where it is; a StatusNotifierItem host says
    // only that it was clicked, at the pointer.
    const QRect icon = statusItem_ ? statusItem_->geometry() : QRect();
    menu_->popup(icon.isEmpty() ? QCursor::pos() : icon.bottomLeft());
}

void AppDelegate::menuNeedsUpdate()
{
    const bool signedIn = account_.isSignedIn();
    loginItem_->setChecked(services_.loginItem->status() == platform::LoginItem::Enabled);

    startItem_->setVisible(signedIn);
    unlockHint_->setVisible(signedIn);
    startSeparator_->setVisible(signedIn);

    const QString email = account_.email();
    accountItem_->setText(QStringLiteral("Signed in as ") +
                          (email.isNull() ? QStringLiteral("your account") : menuText(shownText(email))));
    accountItem_->setVisible(signedIn);
    manageItem_->setVisible(signedIn);
    signInOutItem_->setText(signedIn ? QStringLiteral("Sign Out")
                                     : QStringLiteral("Sign In or Create Account…"));
}

void AppDelegate::manageAccount()
{
    services_.desktop->openUrl(account_.accountPage());
}

void AppDelegate::signInOrOut()
{
    if (account_.isSignedIn()) {
        // The change listener opens the guide once the account is gone.
        account_.signOut();
        return;
    }
    showGuide();
}

void AppDelegate::openGuide()
{
    showGuide();
}

void AppDelegate::toggleOpenAtLogin()
{
    auto &item = *services_.loginItem;
    const auto failure =
        item.status() == platform::LoginItem::Enabled ? item.unregisterItem() : item.registerItem();
    if (failure) {
        services_.desktop->activateIgnoringOtherApps();
        runAlert(*services_.desktop, QStringLiteral("Couldn't change Open at Login"), failure->description);
    }
}
