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
    connect(startItem, &QAction::triggered, this, &AppDelegate::start);
    connect(loginItem, &QAction::triggered, this, &AppDelegate::toggleOpenAtLogin);
    loginItem->setToolTip(platform::systemTexts().openAtLoginTooltip);
    loginItem->setCheckable(true);
    connect(signInOutItem, &QAction::triggered, this, &AppDelegate::signInOrOut);
    connect(manageItem, &QAction::triggered, this, &AppDelegate::manageAccount);
    connect(guideItem, &QAction::triggered, this, &AppDelegate::openGuide);

    accountItem->setEnabled(false);
    unlockHint->setEnabled(false);

    menu->setToolTipsVisible(true);
    menu->addAction(startItem);
    menu->addAction(unlockHint);
    menu->addAction(startSeparator);
    menu->addAction(accountItem);
    menu->addAction(manageItem);
    menu->addAction(signInOutItem);
    menu->addSeparator();
    menu->addAction(guideItem);
    menu->addAction(loginItem);
    QAction *quitItem = menu->addAction(QStringLiteral("Quit Quellpad"));
    // The menu's own key: it quits while the menu is open, not from any
    // window of the program.
    const QKeySequence quitKey(Qt::CTRL | Qt::Key_Q);
    new MenuShortcut(menu, quitItem, quitKey);
    connect(quitItem, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    connect(menu, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);

    // Created before a panel (or the desktop's tray extension) is there, the
    // icon could stay invisible for good, so it waits for one.
    QPointer<AppDelegate> self(this);
    // A desktop with no tray at all (GNOME without its extension) would
    // leave a program nobody can reach: after a while the guide says so, and
    // offers its own way to start.
    QTimer::singleShot(
        statusItemPatienceMs, this,
        [self] {
            if (self && !self->statusItem) {
                self->statusItemMissing = true;
                // Not over a cleaning: the guide comes once it has ended.
                if (!eventTap)
                    self->showGuide();
            }
        });
    services_.desktop->whenStatusItemCanShow([self, quitItem, quitKey] {
        if (!self)
            return;
        self->statusItemMissing = false;
        if (self->guide)
            self->guide->setStatusItemMissing(false);
        // A menu the panel draws itself never gives the program its keys:
        // it shows no key that would do nothing.
        if (self->services_.desktop->statusMenuShortcutsWork())
            quitItem->setShortcut(quitKey);
        self->statusItem = new QSystemTrayIcon(self);
        self->statusItem->setContextMenu(self->menu);
        // A click opens the menu too, as the status item's does on macOS.
        connect(self->statusItem, &QSystemTrayIcon::activated, self,
                [self = self.data()](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        self->openMenuAtStatusItem();
                });
        self->statusItem->setIcon(keyboardGlyph());
        self->statusItem->setToolTip(QStringLiteral("Quellpad"));
        self->statusItem->show();
        // Some tray hosts show the menu without asking first; keep it
        // current. Only now: the icon is on its way to the panel before
        // anything waits on the keyring.
        self->menuNeedsUpdate();
    });
}

void AppDelegate::openMenuAtStatusItem()
{
    if (menu->isVisible())
        return;
    // An XEmbed tray icon knows where it is; a StatusNotifierItem host says
    // only that it was clicked, at the pointer.
    const QRect icon = statusItem ? statusItem->geometry() : QRect();
    menu->popup(icon.isEmpty() ? QCursor::pos() : icon.bottomLeft());
}

void AppDelegate::menuNeedsUpdate()
{
    const bool signedIn = account.isSignedIn();
    loginItem->setChecked(services_.loginItem->status() == platform::LoginItem::Enabled);

    startItem->setVisible(signedIn);
    unlockHint->setVisible(signedIn);
    startSeparator->setVisible(signedIn);

    const QString email = account.email();
    accountItem->setText(QStringLiteral("Signed in as ") +
                         (email.isNull() ? QStringLiteral("your account") : menuText(shownText(email))));
    accountItem->setVisible(signedIn);
    manageItem->setVisible(signedIn);
    signInOutItem->setText(signedIn ? QStringLiteral("Sign Out")
                                    : QStringLiteral("Sign In or Create Account…"));
}

void AppDelegate::manageAccount()
{
    services_.desktop->openUrl(account.accountPage());
}

void AppDelegate::signInOrOut()
{
    if (account.isSignedIn()) {
        // The change listener opens the guide once the account is gone.
        account.signOut();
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
