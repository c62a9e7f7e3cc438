// No Secret Service on the session bus (no keyring daemon, and nothing the
// bus could start), and at last no bus: every read is "no token", every
// write fails, and a sign-in that the service has proven still fails rather
// than claiming success with nothing stored.

#include "account/SignInDriver.h"
#include "main/ApplicationIdentity.h"
#include "main/account/Account.h"
#include "main/account/Keychain.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "support/ChildProcess.h"
#include "support/FakeWebAuthentication.h"
#include "support/KeyringDaemon.h"
#include "support/StandInService.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gio/gio.h>

namespace {

const QString service = QStringLiteral(QUELLPAD_APP_ID);

// A session bus without service files, so nothing can be activated on it.
const char *const busConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\"/>\n"
    "    <allow receive_sender=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

class NoKeyringTest : public QObject {
    Q_OBJECT

private:
    QProcess bus;
    StandInService server;

private Q_SLOTS:
    void initTestCase()
    {
        setApplicationIdentity();

        const QString dir = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR");
        QVERIFY(!dir.isEmpty());
        QFile config(dir + QStringLiteral("/bare-bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The folder replaces %1 in the listen address. With unix:dir the daemon picks the
        // socket's name itself, so the full address is known only from what it prints.
        config.write(QString::fromLatin1(busConfig).arg(dir).toUtf8());
        // Closing flushes the configuration to disk before the daemon opens it.
        config.close();
        // The daemon's complaints go to the test's own error output, while its standard output
        // stays readable here for the address.
        bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // --nofork keeps the daemon a direct child, so that terminate() in cleanupTestCase reaches
        // it.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted(10000));
        // No line within ten seconds becomes an empty array, which the next check turns into a
        // failure.
        const QByteArray address = nextLine(bus, QDeadlineTimer(10000)).value_or(QByteArray());
        QVERIFY(!address.isEmpty());
        // Has to come before the first store call: a connection made earlier could reach the bus
        // the test was started with, where a keyring might answer. Child processes started later
        // inherit the value.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QVERIFY(server.start({QStringLiteral("--token"), QStringLiteral("ann=ann@example.com:Ann")}));
    }
    void cleanupTestCase()
    {
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void storeFails()
    {
        platform::SecretServiceStore store;
        QVERIFY(!store.add(service, QStringLiteral("www.quellpad.com"), "token"));
        QVERIFY(!store.copyMatching(service, QStringLiteral("www.quellpad.com")));
        // A keyring that answers reports success for removing an absent item, as
        // tst_secretservicestore.cpp checks, so false here means that nothing answered.
        QVERIFY(!store.remove(service, QStringLiteral("www.quellpad.com")));
        QVERIFY(!Keychain::save(store, QStringLiteral("token"), QStringLiteral("www.quellpad.com")));
        QVERIFY(!Keychain::read(store, QStringLiteral("www.quellpad.com")));
    }

    void signInFailsAndStoresNothing()
    {
        QSettings().setValue(QStringLiteral("Server"), server.base().toString());
        platform::SecretServiceStore store;
        FakeWebAuthentication web;
        Account account(store, web);
        int changes = 0;
        // A sign-in whose token could not be kept must not announce a change, so this count has to
        // stay 0.
        account.onChange = [&] {
            ++changes;
        };
        QVERIFY(!account.isSignedIn());

        const SignInResult result = signInWithToken(account, web, QStringLiteral("ann"));
        QVERIFY(result.completed);
        QVERIFY(result.error);
        QCOMPARE(result.error->localizedDescription(), u"Your sign-in couldn't be saved in the keyring. "
                                                       u"Check that a keyring (Secret Service) is running "
                                                       "and unlocked, then try again.");
        // The service did accept the token: the failure is the keyring's alone.
        QCOMPARE(server.requests().last(), u"GET /api/_auth/profile Bearer ann");
        QVERIFY(!account.isSignedIn());
        QVERIFY(account.email().isNull());
        // Catches a sign-in that writes its settings before the token is stored.
        QVERIFY(!QSettings().contains(QStringLiteral("Name:127.0.0.1")));
        QCOMPARE(changes, 0);
    }

    // A keyring comes up on the bus, and then the bus goes away under it:
    // the program keeps running, and what the store asks from then on finds
    // nothing and stores nothing. Last of the tests, since the bus is gone.
    void busThatGoesAwayOnlyFails()
    {
        KeyringDaemon keyring;
        QVERIFY(keyring.start());
        platform::SecretServiceStore store;
        const QString account = QStringLiteral("www.quellpad.com");
        QVERIFY(Keychain::save(store, QStringLiteral("token"), account));
        QCOMPARE(store.copyMatching(service, account), std::optional<QByteArray>("token"));
        // GIO's shared connection, the one the store's calls went over.
        GDBusConnection *shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        QVERIFY(shared);
        bus.terminate();
        QVERIFY(bus.waitForFinished(10000));
        QTRY_VERIFY(g_dbus_connection_is_closed(shared));
        g_object_unref(shared);
        QVERIFY(!store.copyMatching(service, account));
        QVERIFY(!store.add(service, account, "token"));
        QVERIFY(!store.remove(service, account));
    }
};

QTEST_GUILESS_MAIN(NoKeyringTest)
#include "tst_nokeyring.moc"
