// The status menu as a panel sees it: Qt exports the item and its menu over
// the real StatusNotifierItem and com.canonical.dbusmenu protocols on the
// test's private session bus, to a stand-in watcher process, and this test
// plays the panel from a connection of its own: it opens the menu
// (AboutToShow), reads the layout (GetLayout) and clicks items (Event).
// Input, desktop, session and web are fakes; Open at Login is the real XDG
// autostart entry.

#include "main/ApplicationIdentity.h"
#include "main/shell/AppDelegate.h"
#include "platform/linux/desktop/X11Desktop.h"
#include "platform/linux/loginitem/XdgAutostartEntry.h"
#include "support/FakePlatform.h"
#include "support/TrayPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

namespace {

// The same host name has to appear in the Server setting, in the secret store's key and after
// "Email:" in the settings. A mismatch in any of them would put the test's token or e-mail under
// another server.
const QString serverKey = QStringLiteral("accounts.example.test");
const QString separator = TrayMenuEntry::separator;
using MenuEntry = TrayMenuEntry;

} // namespace

class TestStatusMenu : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    platform::X11Desktop desktop;
    // The delegate's services hold a bare pointer to this object. It is declared before the
    // delegate so that it is also destroyed after it.
    std::unique_ptr<platform::XdgAutostartEntry> loginItem;
    std::unique_ptr<AppDelegate> delegate;
    TrayPanel panel;

    QList<MenuEntry> openMenu() { return panel.openMenu(); }
    bool click(const QString &title) { return panel.click(title); }
    static QStringList titles(const QList<MenuEntry> &entries) { return MenuEntry::titles(entries); }
    static MenuEntry find(const QList<MenuEntry> &entries, const QString &title)
    {
        return MenuEntry::find(entries, title);
    }

    // Signs in behind the delegate's back: nothing is signalled, so the change shows when the menu
    // is next opened. Passing no e-mail removes the setting, which is a different case from
    // storing an empty one.
    void signIn(const std::optional<QString> &email)
    {
        fakes.secretStore.items.insert_or_assign({QStringLiteral(QUELLPAD_APP_ID), serverKey}, "token");
        if (email)
            QSettings().setValue(QStringLiteral("Email:") + serverKey, *email);
        else
            QSettings().remove(QStringLiteral("Email:") + serverKey);
    }

private Q_SLOTS:
    void initTestCase()
    {
        setApplicationIdentity();
        // Closing the alert or the menu would otherwise count as closing the last window and ask
        // the application to quit in the middle of the run.
        QApplication::setQuitOnLastWindowClosed(false);
        QSettings().setValue(QStringLiteral("Server"), QStringLiteral("https://") + serverKey);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(panel.isConnected());

        loginItem = std::make_unique<platform::XdgAutostartEntry>();
        // The tray appears later: the real desktop waits for it.
        fakes.desktop.statusItemHost = [this](std::function<void()> ready) {
            desktop.whenStatusItemCanShow(std::move(ready));
        };
        // This question also goes to the real desktop, so the check on the Quit item's shortcut
        // tests the real answer and not one chosen by the fake.
        fakes.desktop.menuShortcutsWork = [this] {
            return desktop.statusMenuShortcutsWork();
        };
        // Everything stays fake except the login item, which is replaced before the delegate is
        // built from these services.
        PlatformServices services = fakes.services();
        services.loginItem = loginItem.get();
        delegate = std::make_unique<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
    }

    // Runs first: the program starts before any panel, as it does when it
    // opens at login faster than the desktop's panel.
    void itemAppearsWhenAHostAppearsLater()
    {
        // Lets the event loop run for a while with no watcher on the bus, so the program is
        // already waiting when the panel arrives.
        QTest::qWait(300);
        QVERIFY(panel.startWatcher());
        QVERIFY2(panel.waitForItem(15000), panel.watcherOutput().constData());
        QVERIFY(delegate->statusIcon());
        QVERIFY(delegate->statusIcon()->isVisible());
        QCOMPARE(delegate->statusIcon()->toolTip(), QStringLiteral("Quellpad"));
        QVERIFY(!delegate->statusIcon()->icon().isNull());
    }

    void init()
    {
        // The first test is exempt because it is the one that starts the watcher. For the others a
        // missing item fails here with a clear message, not later as a puzzling menu mismatch.
        if (QByteArray(QTest::currentTestFunction()) != "itemAppearsWhenAHostAppearsLater")
            QVERIFY2(!panel.itemService().isEmpty(), "the item was never exported");
        fakes.secretStore.items.clear();
        QSettings().remove(QStringLiteral("Email:") + serverKey);
        fakes.desktop.openedUrls.clear();
        QFile::remove(loginItem->filePath());
    }

    void signedOutMenu()
    {
        const auto menu = openMenu();
        QCOMPARE(titles(menu),
                 (QStringList{QStringLiteral("Sign In or Create Account…"), separator,
                              QStringLiteral("Getting Started…"), QStringLiteral("Open at Login"),
                              QStringLiteral("Quit Quellpad")}));
        for (const auto &entry : menu)
            QVERIFY2(entry.enabled(), qPrintable(entry.title()));
        const MenuEntry login = find(menu, QStringLiteral("Open at Login"));
        QCOMPARE(login.properties.value(QStringLiteral("toggle-type")).toString(),
                 QStringLiteral("checkmark"));
        QCOMPARE(login.properties.value(QStringLiteral("toggle-state")).toInt(), 0);
        // The tooltip is read from the program's own action, not from the entries the panel
        // received over the bus.
        const auto actions = delegate->statusMenu()->actions();
        const auto loginAction = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
            return action->text() == QLatin1String("Open at Login");
        });
        QVERIFY(loginAction != actions.cend());
        QCOMPARE(
            (*loginAction)->toolTip(),
            QStringLiteral("Start Quellpad automatically when you log in, so it's always in your panel."));
    }

    // Only a missing setting falls back to "your account"; a stored value is shown as it is.
    void signedInMenu_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("accountLine");
        QTest::newRow("stored e-mail")
            << std::optional<QString>(QStringLiteral("ann@example.com")) << "Signed in as ann@example.com";
        QTest::newRow("no stored e-mail") << std::optional<QString>() << "Signed in as your account";
        QTest::newRow("empty stored e-mail")
            << std::optional<QString>(QString(QLatin1String(""))) << "Signed in as ";
    }

    void signedInMenu()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, accountLine);
        signIn(email);
        const auto menu = openMenu();
        const QString hint = QStringLiteral("Type “kelp” on the keyboard to unlock");
        QCOMPARE(titles(menu),
                 (QStringList{QStringLiteral("Start Quellpad"), hint, separator, accountLine,
                              QStringLiteral("Manage Account…"), QStringLiteral("Sign Out"), separator,
                              QStringLiteral("Getting Started…"), QStringLiteral("Open at Login"),
                              QStringLiteral("Quit Quellpad")}));
        for (const auto &entry : menu) {
            if (entry.title() == separator)
                continue;
            // The hint and the account line are there to be read, not chosen. Comparing with "not
            // grey" checks both directions: an enabled hint fails, and so does a disabled "Sign
            // Out".
            const bool grey = entry.title() == hint || entry.title() == accountLine;
            QVERIFY2(entry.enabled() != grey, qPrintable(entry.title()));
        }
    }

    // A panel that draws the menu itself sizes it from the layout it last
    // heard of before it asks for changes: the layout is right before the
    // next opening, not only once it has begun.
    void signOutHidesTheAccountOnTheNextOpening()
    {
        signIn(QStringLiteral("ann@example.com"));
        QVERIFY(titles(openMenu()).contains(QStringLiteral("Signed in as ann@example.com")));
        QVERIFY(click(QStringLiteral("Sign Out")));
        QTRY_VERIFY(fakes.secretStore.items.empty());
        const QStringList signedOut{QStringLiteral("Sign In or Create Account…"), separator,
                                    QStringLiteral("Getting Started…"), QStringLiteral("Open at Login"),
                                    QStringLiteral("Quit Quellpad")};
        QTRY_COMPARE(titles(panel.publishedMenu()), signedOut);
        QCOMPARE(titles(openMenu()), signedOut);
    }

    void manageAccountOpensTheAccountPage()
    {
        signIn(QStringLiteral("ann@example.com"));
        QVERIFY(click(QStringLiteral("Manage Account…")));
        // The whole list is compared, so a second page opened by the same click would fail too.
        // This relies on init having cleared the list.
        QTRY_COMPARE(fakes.desktop.openedUrls,
                     QList<QUrl>{QUrl(QStringLiteral("https://") + serverKey + QStringLiteral("/account"))});
    }

    void openAtLoginFollowsTheAutostartFile()
    {
        // Opens the menu anew on each call, because the mark is expected to follow the file as it
        // is at that opening. A missing toggle-state would also read as 0.
        auto checkMark = [this] {
            return find(openMenu(), QStringLiteral("Open at Login"))
                .properties.value(QStringLiteral("toggle-state"))
                .toInt();
        };
        QCOMPARE(checkMark(), 0);
        QVERIFY(click(QStringLiteral("Open at Login")));
        QTRY_VERIFY(QFileInfo::exists(loginItem->filePath()));
        QCOMPARE(loginItem->status(), platform::LoginItem::Enabled);
        QCOMPARE(checkMark(), 1);

        // Switched off in the desktop's own settings while the program runs.
        QFile file(loginItem->filePath());
        // Appending keeps the entry in place but marks it hidden, which in the XDG autostart rules
        // means it is ignored. The mark must therefore go to 0 although the file still exists.
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QCOMPARE(checkMark(), 0);

        // Choosing it now switches it on again rather than off.
        QVERIFY(click(QStringLiteral("Open at Login")));
        // The file was there all along, so its existence would prove nothing here; the status has
        // to change.
        QTRY_COMPARE(loginItem->status(), platform::LoginItem::Enabled);
        QCOMPARE(checkMark(), 1);

        QVERIFY(click(QStringLiteral("Open at Login")));
        QTRY_VERIFY(!QFileInfo::exists(loginItem->filePath()));
        QCOMPARE(checkMark(), 0);
    }

    void openAtLoginFailureIsShown()
    {
        // A plain file where the autostart folder belongs: the entry cannot be written.
        const QString folder = QFileInfo(loginItem->filePath()).absolutePath();
        // The folder must go first so that a plain file can take its name. Creating anything below
        // that file then fails with the system's "Not a directory", which the alert is expected to
        // quote.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QString text;
        QString informative;
        int buttons = 0;
        // The alert waits for an answer while the test itself is waiting, so a repeating timer
        // looks for a modal box every 50 ms, records what it says and presses its first button.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                informative = box->informativeText();
                buttons = int(box->buttons().size());
                box->buttons().constFirst()->click();
            }
        });
        answer.start(50);
        QVERIFY(click(QStringLiteral("Open at Login")));
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 10000);
        answer.stop();
        // Removed before the comparisons, so that a failed one does not leave the blocker in the
        // way of later tests.
        QVERIFY(QFile::remove(folder));

        QCOMPARE(text, QStringLiteral("Couldn't change Open at Login"));
        QVERIFY2(informative.contains(QStringLiteral("Not a directory")), qPrintable(informative));
        QCOMPARE(buttons, 1);
        QVERIFY(fakes.log.calls.contains(QStringLiteral("activateIgnoringOtherApps")));
        // The alert itself, once shown, is brought in front of the user's window.
        QVERIFY(fakes.log.calls.contains(QStringLiteral("bringToFront")));
        QCOMPARE(find(openMenu(), QStringLiteral("Open at Login"))
                     .properties.value(QStringLiteral("toggle-state"))
                     .toInt(),
                 0);
    }

    // The panel draws this menu itself and keeps its keys: no key is shown
    // that would do nothing.
    void hostDrawnMenuShowsNoKeyThatCannotWork()
    {
        const MenuEntry quit = find(openMenu(), QStringLiteral("Quit Quellpad"));
        // In the dbusmenu protocol 0 is the root's id, so this makes sure a real item was found
        // before the absence of a shortcut is taken to mean anything.
        QVERIFY(quit.id != 0);
        QVERIFY2(!quit.properties.contains(QStringLiteral("shortcut")),
                 qPrintable(quit.properties.value(QStringLiteral("shortcut")).toString()));
    }

    // A left click on the item (Activate) opens the same menu, drawn by the
    // program at the pointer, where the host's click was; Ctrl+Q there quits.
    void leftClickOpensTheMenuAtThePointer()
    {
        // The menu opens at the pointer, so the pointer must have arrived before Activate is
        // called. The call carries the same 200, 150.
        QCursor::setPos(200, 150);
        QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), QPoint(200, 150), 5000);
        QMenu *menu = delegate->statusMenu();
        const QDBusMessage reply = panel.callItem(QStringLiteral("/StatusNotifierItem"),
                                                  QStringLiteral("org.kde.StatusNotifierItem"),
                                                  QStringLiteral("Activate"), {200, 150});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        // Either placement will do: a menu whose corner is exactly at 200,150, or one shifted so
        // that it still covers the point one pixel further in. A menu at 0,0 that is 150 wide
        // passes neither.
        QVERIFY2(menu->geometry().contains(QPoint(201, 151)) ||
                     menu->geometry().topLeft() == QPoint(200, 150),
                 qPrintable(QStringLiteral("%1,%2").arg(menu->geometry().x()).arg(menu->geometry().y())));
        QAction *quit = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Quit Quellpad"))
                quit = action;
        QVERIFY(quit);
        QSignalSpy triggered(quit, &QAction::triggered);
        // The key is delivered straight to the menu widget, so the result does not depend on which
        // window has the X keyboard focus.
        QTest::keyClick(menu, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 5000);
    }

    // Destroys the delegate while the fakes, the login item and the panel it worked with still
    // exist.
    void cleanupTestCase() { delegate.reset(); }
};

// The menu and the alert are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
