// What ends cleaning from the session's side, on real buses: logind (a
// stand-in owning org.freedesktop.login1 on a stand-in system bus), the
// screen savers on the session bus and the X server's own saver. Each ends
// cleaning with everything given back; the same signal from a process that
// does not own the name changes nothing. And the delay lock on sleep.

#include "support/ChildProcess.h"
#include "support/LockHarness.h"
#include "support/StandinSession.h"
#include "support/XTypist.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <cstdio>

using xpeer::XPeer;
using xpeer::XTypist;

namespace {

const QStringList screenSavers = {QStringLiteral("org.freedesktop.ScreenSaver"),
                                  QStringLiteral("org.gnome.ScreenSaver"),
                                  QStringLiteral("org.xfce.ScreenSaver")};

bool xset(const QStringList &arguments)
{
    return runProgram(QStringLiteral("xset"), arguments).exitCode == 0;
}

} // namespace

class LockSessionE2E : public QObject {
    Q_OBJECT

private:
    StandinSession logind;          // owns org.freedesktop.login1
    StandinSession savers;          // owns the three screen-saver names
    StandinSession systemStranger;  // on the system bus, owns nothing
    StandinSession sessionStranger; // on the session bus, owns nothing
    std::unique_ptr<LockHarness> lock;
    XPeer peer;
    XTypist typist;

    StandinSession &owner(const QString &bus) { return bus == QLatin1String("system") ? logind : savers; }
    StandinSession &stranger(const QString &bus)
    {
        return bus == QLatin1String("system") ? systemStranger : sessionStranger;
    }

    void startCleaning()
    {
        lock->delegate->start();
        QVERIFY(eventTap);
        QTRY_VERIFY(lock->shadesOnServer(peer));
    }

    static void addSignalRows(bool withXScreenSaver)
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("command");
        QTest::newRow("PrepareForSleep(true)") << "system" << QStringLiteral("sleep");
        QTest::newRow("PrepareForShutdown(true)") << "system" << QStringLiteral("shutdown");
        QTest::newRow("session Lock") << "system" << QStringLiteral("lock");
        QTest::newRow("session Active false") << "system" << QStringLiteral("inactive");
        QTest::newRow("session Active invalidated") << "system" << QStringLiteral("inactive-invalidated");
        for (const QString &saver : screenSavers)
            QTest::newRow(qPrintable(saver + QStringLiteral(" ActiveChanged(true)")))
                << "session" << QStringLiteral("screensaver ") + saver;
        if (withXScreenSaver)
            QTest::newRow("X screen saver on") << "x" << QStringLiteral("activate");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(peer.isUsable() && typist.isUsable(), "no X server with XKB and XTEST");
        QVERIFY(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").startsWith(QLatin1String("unix:")));
        // The owners come first: the backend looks its login session up
        // when it is made.
        QVERIFY(logind.start(QStringLiteral("system"), {QStringLiteral("org.freedesktop.login1")}));
        QVERIFY(savers.start(QStringLiteral("session"), screenSavers));
        QVERIFY(systemStranger.start(QStringLiteral("system")));
        QVERIFY(sessionStranger.start(QStringLiteral("session")));
        lock = std::make_unique<LockHarness>();
    }
    void cleanup()
    {
        lock->delegate->stop();
        QCOMPARE(logind.command(QStringLiteral("active")), QStringLiteral("ok"));
        xset({QStringLiteral("s"), QStringLiteral("reset")});
        peer.setCapsLock(false);
        QTRY_VERIFY(LockHarness::visibleShades().isEmpty());
    }
    void cleanupTestCase() { lock.reset(); }

    void ownerSignalEndsCleaning_data() { addSignalRows(true); }
    void ownerSignalEndsCleaning()
    {
        QFETCH(QString, bus);
        QFETCH(QString, command);
        startCleaning();
        // Switched on behind the lock's back: off again once cleaning has ended.
        peer.setCapsLock(true);

        if (bus == QLatin1String("x"))
            QVERIFY(xset({QStringLiteral("s"), command}));
        else
            QCOMPARE(owner(bus).command(command), QStringLiteral("ok"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
        QVERIFY(!peer.capsLockOn());
    }

    void strangerSignalChangesNothing_data() { addSignalRows(false); }
    void strangerSignalChangesNothing()
    {
        QFETCH(QString, bus);
        QFETCH(QString, command);
        startCleaning();

        QCOMPARE(stranger(bus).command(command), QStringLiteral("ok"));
        // The stand-in answers once the bus has routed the signal; give the
        // lock ample time to (wrongly) act on it.
        QTest::qWait(300);
        QVERIFY(eventTap);
        QVERIFY(lock->shadesOnServer(peer));

        // The owner saying the same is heard: the subscription was live.
        QCOMPARE(owner(bus).command(command), QStringLiteral("ok"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
    }

    // A signal from the test's own connection, which owns nothing either.
    void ownConnectionSignalChangesNothing()
    {
        startCleaning();
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       screenSavers.constFirst(), QStringLiteral("ActiveChanged"));
        signal << true;
        QVERIFY(QDBusConnection::sessionBus().send(signal));
        QTest::qWait(300);
        QVERIFY(eventTap);
    }

    // Sleep waits for the lock while cleaning runs, and only then.
    void delayLockHeldWhileCleaning()
    {
        QCOMPARE(logind.command(QStringLiteral("inhibitors")), QStringLiteral("0"));
        startCleaning();
        QTRY_COMPARE(logind.command(QStringLiteral("inhibitors")), QStringLiteral("1"));
        const QStringList held = logind.command(QStringLiteral("last-inhibit")).split(u'|');
        QCOMPARE(held.size(), 4);
        QVERIFY(held[0].split(u':').contains(QLatin1String("sleep")));
        QCOMPARE(held[3], QStringLiteral("delay"));

        QCOMPARE(logind.command(QStringLiteral("sleep")), QStringLiteral("ok"));
        QTRY_COMPARE(logind.command(QStringLiteral("inhibitors")), QStringLiteral("0"));
        // By the time sleep may go ahead, input is back.
        QVERIFY(lock->everythingGivenBack(peer));

        // Waking up takes no new lock.
        const QString taken = logind.command(QStringLiteral("inhibit-calls"));
        QCOMPARE(logind.command(QStringLiteral("wake")), QStringLiteral("ok"));
        QTest::qWait(200);
        QCOMPARE(logind.command(QStringLiteral("inhibit-calls")), taken);
        QCOMPARE(logind.command(QStringLiteral("inhibitors")), QStringLiteral("0"));

        // The unlock word gives the lock back as well.
        startCleaning();
        QTRY_COMPARE(logind.command(QStringLiteral("inhibitors")), QStringLiteral("1"));
        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(!eventTap);
        QTRY_COMPARE(logind.command(QStringLiteral("inhibitors")), QStringLiteral("0"));
    }
};

int main(int argc, char *argv[])
{
    StandinSystemBus systemBus;
    if (systemBus.address().isEmpty()) {
        std::fprintf(stderr, "could not start a stand-in system bus\n");
        return 1;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().toUtf8());
    QApplication application(argc, argv);
    LockSessionE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lock_e2e_session.moc"
