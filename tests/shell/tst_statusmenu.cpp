// The status menu as a panel sees it: Qt exports the item and its menu over
// the real StatusNotifierItem and com.canonical.dbusmenu protocols on the
// test's private session bus, to a stand-in watcher process, and this test
// plays the panel from a connection of its own: it opens the menu
// (AboutToShow), reads the layout (GetLayout) and clicks items (Event).
// Input, desktop, session and web are fakes; Open at Login is the real XDG
// autostart entry.

#include "main/shell/AppDelegate.h"
#include "platform/linux/XdgAutostartEntry.h"
#include "support/FakePlatform.h"

#include <QAbstractButton>
#include <QApplication>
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

const QString serverKey = QStringLiteral("accounts.example.test");
const QString separator = QStringLiteral("—separator—");

struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    QString title() const
    {
        return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                   ? separator
                   : properties.value(QStringLiteral("label")).toString();
    }
    // dbusmenu leaves out properties that have their default value.
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
};

MenuEntry readLayout(const QDBusArgument &argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readLayout(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

} // namespace

class TestStatusMenu : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<platform::XdgAutostartEntry> loginItem;
    std::unique_ptr<AppDelegate> delegate;
    QProcess watcher;
    QByteArray watcherOutput;
    // The panel's own connection: everything it asks goes through the bus.
    QDBusConnection panel{QString()};
    // Where the item lives, as it told the watcher (Qt exports it on a
    // connection of its own).
    QString itemService;
    QString menuPath;

    QDBusMessage callItem(const QString &path, const QString &interface, const QString &method,
                          const QVariantList &arguments)
    {
        auto call = QDBusMessage::createMethodCall(itemService, path, interface, method);
        call.setArguments(arguments);
        // Asynchronous: the item answers from this same thread's event loop.
        QDBusPendingCallWatcher pending(panel.asyncCall(call, 10000));
        QSignalSpy finished(&pending, &QDBusPendingCallWatcher::finished);
        if (!pending.isFinished() && !finished.wait(15000)) {
            return {};
        }
        return pending.reply();
    }

    // Opens the menu as a host does, and returns what it would draw.
    QList<MenuEntry> openMenu()
    {
        const auto dbusmenu = QStringLiteral("com.canonical.dbusmenu");
        const QDBusMessage shown = callItem(menuPath, dbusmenu, QStringLiteral("AboutToShow"), {0});
        if (shown.type() != QDBusMessage::ReplyMessage) {
            qWarning() << "AboutToShow:" << shown.errorMessage();
            return {};
        }
        const QDBusMessage layout =
            callItem(menuPath, dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2) {
            qWarning() << "GetLayout:" << layout.errorMessage();
            return {};
        }
        QList<MenuEntry> drawn;
        for (const MenuEntry &entry : readLayout(layout.arguments().at(1).value<QDBusArgument>()).children) {
            if (entry.visible()) {
                drawn.append(entry);
            }
        }
        return drawn;
    }

    static QStringList titles(const QList<MenuEntry> &entries)
    {
        QStringList out;
        for (const auto &entry : entries) {
            out.append(entry.title());
        }
        return out;
    }

    static MenuEntry find(const QList<MenuEntry> &entries, const QString &title)
    {
        for (const auto &entry : entries) {
            if (entry.title() == title) {
                return entry;
            }
        }
        return {};
    }

    bool click(const QString &title)
    {
        const MenuEntry entry = find(openMenu(), title);
        if (entry.id == 0) {
            return false;
        }
        const QDBusMessage reply =
            callItem(menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                     {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    void signIn(const std::optional<QString> &email)
    {
        fakes.secretStore.items.insert(FakeSecretStore::key(QStringLiteral(QUELLPAD_APP_ID), serverKey),
                                       "token");
        if (email) {
            QSettings().setValue(QStringLiteral("Email:") + serverKey, *email);
        } else {
            QSettings().remove(QStringLiteral("Email:") + serverKey);
        }
    }

    bool startWatcher()
    {
        watcher.setProgram(QStringLiteral(QUELLPAD_SNI_WATCHER));
        connect(&watcher, &QProcess::readyReadStandardOutput, this,
                [this] { watcherOutput += watcher.readAllStandardOutput(); });
        watcher.start();
        return watcher.waitForStarted(10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
        QApplication::setApplicationName(QStringLiteral("Quellpad"));
        QApplication::setQuitOnLastWindowClosed(false);
        QSettings().setValue(QStringLiteral("Server"), QStringLiteral("https://") + serverKey);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        panel = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
        QVERIFY(panel.isConnected());

        loginItem = std::make_unique<platform::XdgAutostartEntry>();
        PlatformServices services = fakes.services();
        services.loginItem = loginItem.get();
        delegate = std::make_unique<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
    }

    // Runs first: the program starts before any panel, as it does when it
    // opens at login faster than the desktop's panel.
    void itemAppearsWhenAHostAppearsLater()
    {
        QTest::qWait(300);
        QVERIFY(watcherOutput.isEmpty());
        QVERIFY(startWatcher());
        QTRY_VERIFY2_WITH_TIMEOUT(watcherOutput.contains("registered "), watcherOutput.constData(), 15000);
        QTRY_VERIFY(watcherOutput.endsWith('\n'));
        const qsizetype at = watcherOutput.indexOf("registered ") + qsizetype(strlen("registered "));
        itemService = QString::fromUtf8(watcherOutput.mid(at, watcherOutput.indexOf('\n', at) - at));
        QVERIFY(delegate->statusIcon());
        QVERIFY(delegate->statusIcon()->isVisible());

        const QDBusMessage reply = callItem(
            QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        menuPath = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        QVERIFY(!menuPath.isEmpty());
        QCOMPARE(delegate->statusIcon()->toolTip(), QStringLiteral("Quellpad"));
        QVERIFY(!delegate->statusIcon()->icon().isNull());
    }

    void init()
    {
        if (QByteArray(QTest::currentTestFunction()) != "itemAppearsWhenAHostAppearsLater") {
            QVERIFY2(!menuPath.isEmpty(), "the item was never exported");
        }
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
        for (const auto &entry : menu) {
            QVERIFY2(entry.enabled(), qPrintable(entry.title()));
        }
        const MenuEntry login = find(menu, QStringLiteral("Open at Login"));
        QCOMPARE(login.properties.value(QStringLiteral("toggle-type")).toString(),
                 QStringLiteral("checkmark"));
        QCOMPARE(login.properties.value(QStringLiteral("toggle-state")).toInt(), 0);
        QVERIFY(find(menu, QStringLiteral("Quit Quellpad")).properties.contains(QStringLiteral("shortcut")));
        const auto actions = delegate->statusMenu()->actions();
        const auto loginAction = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
            return action->text() == QLatin1String("Open at Login");
        });
        QVERIFY(loginAction != actions.cend());
        QCOMPARE((*loginAction)->toolTip(),
                 QStringLiteral("Start Quellpad automatically when you log in to your Mac, so it's always in "
                                "your menu bar."));
    }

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
            if (entry.title() == separator) {
                continue;
            }
            const bool grey = entry.title() == hint || entry.title() == accountLine;
            QVERIFY2(entry.enabled() != grey, qPrintable(entry.title()));
        }
    }

    void signOutHidesTheAccountOnTheNextOpening()
    {
        signIn(QStringLiteral("ann@example.com"));
        QVERIFY(titles(openMenu()).contains(QStringLiteral("Signed in as ann@example.com")));
        QVERIFY(click(QStringLiteral("Sign Out")));
        QTRY_VERIFY(fakes.secretStore.items.isEmpty());
        QCOMPARE(titles(openMenu()),
                 (QStringList{QStringLiteral("Sign In or Create Account…"), separator,
                              QStringLiteral("Getting Started…"), QStringLiteral("Open at Login"),
                              QStringLiteral("Quit Quellpad")}));
    }

    void manageAccountOpensTheAccountPage()
    {
        signIn(QStringLiteral("ann@example.com"));
        QVERIFY(click(QStringLiteral("Manage Account…")));
        QTRY_COMPARE(fakes.desktop.openedUrls,
                     QList<QUrl>{QUrl(QStringLiteral("https://") + serverKey + QStringLiteral("/account"))});
    }

    void openAtLoginFollowsTheAutostartFile()
    {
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
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QCOMPARE(checkMark(), 0);

        // Choosing it now switches it on again rather than off.
        QVERIFY(click(QStringLiteral("Open at Login")));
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
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QString text;
        QString informative;
        int buttons = 0;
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
        QVERIFY(QFile::remove(folder));

        QCOMPARE(text, QStringLiteral("Couldn't change Open at Login"));
        QVERIFY2(informative.contains(QStringLiteral("Not a directory")), qPrintable(informative));
        QCOMPARE(buttons, 1);
        QVERIFY(fakes.log.calls.contains(QStringLiteral("activateIgnoringOtherApps")));
        QCOMPARE(find(openMenu(), QStringLiteral("Open at Login"))
                     .properties.value(QStringLiteral("toggle-state"))
                     .toInt(),
                 0);
    }

    void cleanupTestCase()
    {
        delegate.reset();
        watcher.kill();
        watcher.waitForFinished();
    }
};

QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
