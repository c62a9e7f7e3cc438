// LinuxSessionEvents against real D-Bus peers: a stand-in system bus of the
// test's own, the private session bus of the test runner, and standin-session
// processes that own logind's and the screen savers' names (the owners) or
// own nothing (the strangers).

#include "SessionEventRecorder.h"
#include "platform/desktop.h"
#include "support/ScopedEnv.h"
#include "support/StandinSession.h"

#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::SessionNotification;

Q_DECLARE_METATYPE(platform::SessionNotification)

namespace {

const QString freedesktopSaver = QStringLiteral("screensaver org.freedesktop.ScreenSaver");

// A socket file that nobody listens on, as a crashed bus daemon leaves behind.
QString staleSocket(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("stale"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(fd);
    return path;
}

} // namespace

class TestLinuxSessionEvents : public QObject {
    Q_OBJECT

private:
    StandinSession &owner(const QString &bus)
    {
        return bus == QLatin1String("system") ? systemOwner_ : sessionOwner_;
    }
    StandinSession &stranger(const QString &bus)
    {
        return bus == QLatin1String("system") ? systemStranger_ : sessionStranger_;
    }
    // An owner's signal on the same bus, different from the one under test
    // where the bus has another: once its observer has run, everything sent
    // before it has been handled.
    static std::pair<QString, SessionNotification> barrier(const QString &bus, const QString &command)
    {
        if (bus == QLatin1String("session"))
            return {freedesktopSaver, SessionNotification::ScreensaverDidStart};
        if (command == QLatin1String("lock"))
            return {QStringLiteral("sleep"), SessionNotification::WillSleep};
        return {QStringLiteral("lock"), SessionNotification::ScreenIsLocked};
    }

    std::unique_ptr<StandinSystemBus> systemBus_;
    StandinSession systemOwner_;
    StandinSession sessionOwner_;
    StandinSession systemStranger_;
    StandinSession sessionStranger_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run with the DBUS option");
        systemBus_ = std::make_unique<StandinSystemBus>();
        QVERIFY2(!systemBus_->address().isEmpty(), "dbus-daemon for the stand-in system bus did not start");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus_->address().toUtf8());
        QVERIFY2(systemOwner_.start(QStringLiteral("system"), {QStringLiteral("org.freedesktop.login1")}),
                 qPrintable(systemOwner_.errors()));
        QVERIFY2(
            sessionOwner_.start(QStringLiteral("session"), {QStringLiteral("org.freedesktop.ScreenSaver"),
                                                            QStringLiteral("org.gnome.ScreenSaver"),
                                                            QStringLiteral("org.xfce.ScreenSaver")}),
            qPrintable(sessionOwner_.errors()));
        QVERIFY2(systemStranger_.start(QStringLiteral("system"), {}), qPrintable(systemStranger_.errors()));
        QVERIFY2(sessionStranger_.start(QStringLiteral("session"), {}),
                 qPrintable(sessionStranger_.errors()));
    }

    void cleanup()
    {
        // Every test starts with session 1 active.
        QCOMPARE(systemOwner_.command(QStringLiteral("active")), QStringLiteral("ok"));
    }

    void ownerSignalReachesItsObserver_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("command");
        QTest::addColumn<SessionNotification>("notification");
        QTest::newRow("sleep") << "system"
                               << "sleep" << SessionNotification::WillSleep;
        QTest::newRow("power-off") << "system"
                                   << "shutdown" << SessionNotification::WillPowerOff;
        QTest::newRow("session locked") << "system"
                                        << "lock" << SessionNotification::ScreenIsLocked;
        QTest::newRow("session inactive") << "system"
                                          << "inactive" << SessionNotification::SessionDidResignActive;
        QTest::newRow("session inactive, value not sent")
            << "system"
            << "inactive-invalidated" << SessionNotification::SessionDidResignActive;
        QTest::newRow("freedesktop screen saver")
            << "session" << freedesktopSaver << SessionNotification::ScreensaverDidStart;
        QTest::newRow("GNOME screen saver")
            << "session"
            << "screensaver org.gnome.ScreenSaver" << SessionNotification::ScreensaverDidStart;
        QTest::newRow("Xfce screen saver")
            << "session"
            << "screensaver org.xfce.ScreenSaver" << SessionNotification::ScreensaverDidStart;
    }

    void ownerSignalReachesItsObserver()
    {
        QFETCH(QString, bus);
        QFETCH(QString, command);
        QFETCH(SessionNotification, notification);
        auto events = platform::createSessionEvents();
        SessionEventRecorder recorder;
        recorder.attach(*events);

        QCOMPARE(owner(bus).command(command), QStringLiteral("ok"));
        QTRY_COMPARE(recorder.count(notification), 1);
        QCOMPARE(recorder.total(), 1); // and no other notification for it
    }

    // Signals that must reach no observer: the owners' signals from a process
    // that does not own the name, and the owners' own signals that end a state
    // rather than begin one.
    void signalReachesNothing_data()
    {
        QTest::addColumn<bool>("fromStranger");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("command");
        const char *system[] = {"sleep", "shutdown", "lock", "inactive", "inactive-invalidated"};
        for (const char *command : system)
            QTest::addRow("stranger: %s", command) << true << "system" << command;
        const char *savers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver",
                                "org.xfce.ScreenSaver"};
        for (const char *saver : savers)
            QTest::addRow("stranger: %s", saver)
                << true << "session" << QStringLiteral("screensaver %1").arg(saver);
        QTest::newRow("owner: wake-up") << false << "system"
                                        << "wake";
        QTest::newRow("owner: power-off cancelled") << false << "system"
                                                    << "shutdown-cancelled";
        QTest::newRow("owner: session active") << false << "system"
                                               << "active";
        QTest::newRow("owner: session unlocked") << false << "system"
                                                 << "unlock";
        for (const char *saver : savers)
            QTest::addRow("owner: %s off", saver)
                << false << "session" << QStringLiteral("screensaver %1 off").arg(saver);
    }

    void signalReachesNothing()
    {
        QFETCH(bool, fromStranger);
        QFETCH(QString, bus);
        QFETCH(QString, command);
        auto events = platform::createSessionEvents();
        SessionEventRecorder recorder;
        recorder.attach(*events);

        StandinSession &sender = fromStranger ? stranger(bus) : owner(bus);
        QCOMPARE(sender.command(command), QStringLiteral("ok"));
        const auto [barrierCommand, barrierNotification] = barrier(bus, command);
        QCOMPARE(owner(bus).command(barrierCommand), QStringLiteral("ok"));
        QTRY_VERIFY(recorder.count(barrierNotification) >= 1);
        QCOMPARE(recorder.total(), 1);
    }

    // The session is found from XDG_SESSION_ID when logind knows that id, and
    // from this process otherwise.
    void sessionIsFound_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("sessionId");
        QTest::newRow("no XDG_SESSION_ID") << std::optional<QByteArray>();
        QTest::newRow("XDG_SESSION_ID known") << std::optional<QByteArray>("1");
        QTest::newRow("XDG_SESSION_ID unknown") << std::optional<QByteArray>("c42");
    }

    void sessionIsFound()
    {
        QFETCH(std::optional<QByteArray>, sessionId);
        ScopedEnv env("XDG_SESSION_ID", sessionId);
        auto events = platform::createSessionEvents();
        SessionEventRecorder recorder;
        recorder.attach(*events);

        QCOMPARE(systemOwner_.command(QStringLiteral("lock")), QStringLiteral("ok"));
        QTRY_COMPARE(recorder.count(SessionNotification::ScreenIsLocked), 1);
        QCOMPARE(systemOwner_.command(QStringLiteral("inactive")), QStringLiteral("ok"));
        QTRY_COMPARE(recorder.count(SessionNotification::SessionDidResignActive), 1);
    }

    void observersRunInTheOrderAdded()
    {
        auto events = platform::createSessionEvents();
        QList<int> order;
        for (int i = 1; i <= 3; ++i)
            events->addObserver(
                SessionNotification::WillSleep, [&order, i] { order << i; });
        events->addObserver(SessionNotification::WillPowerOff, [&order] { order << 99; });

        QCOMPARE(systemOwner_.command(QStringLiteral("sleep")), QStringLiteral("ok"));
        QTRY_COMPARE(order, (QList<int>{1, 2, 3}));
    }

    // The delay lock is open from setDelaysSleep(true) until the observers of
    // the sleep or power-off have cleared it, and nothing takes it again.
    void delayLockHeldUntilObserversClearIt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("endCommand");
        QTest::addColumn<SessionNotification>("notification");
        QTest::newRow("sleep") << "sleep"
                               << "wake" << SessionNotification::WillSleep;
        QTest::newRow("power-off") << "shutdown"
                                   << "shutdown-cancelled" << SessionNotification::WillPowerOff;
    }

    void delayLockHeldUntilObserversClearIt()
    {
        QFETCH(QString, command);
        QFETCH(QString, endCommand);
        QFETCH(SessionNotification, notification);
        StandinSession &logind = systemOwner_;
        const int takenBefore = logind.number(QStringLiteral("inhibit-calls"));
        auto events = platform::createSessionEvents();

        events->setDelaysSleep(true);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 1);
        QCOMPARE(logind.command(QStringLiteral("last-inhibit")),
                 QStringLiteral("sleep:shutdown|Quellpad|Restoring the keyboard before sleep|delay"));

        int openWhileObserving = -1;
        events->addObserver(notification, [&] {
            openWhileObserving = logind.number(QStringLiteral("inhibitors"));
            events->setDelaysSleep(false);
        });
        bool locked = false;
        events->addObserver(SessionNotification::ScreenIsLocked, [&locked] { locked = true; });

        QCOMPARE(logind.command(command), QStringLiteral("ok"));
        QTRY_COMPARE(openWhileObserving, 1);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 0);

        // Waking up (or the power-off being called off) takes no new lock.
        QCOMPARE(logind.command(endCommand), QStringLiteral("ok"));
        QCOMPARE(logind.command(QStringLiteral("lock")), QStringLiteral("ok"));
        QTRY_VERIFY(locked);
        QCOMPARE(logind.number(QStringLiteral("inhibit-calls")), takenBefore + 1);
        QCOMPARE(logind.number(QStringLiteral("inhibitors")), 0);
    }

    void setDelaysSleepHoldsAtMostOneLock()
    {
        StandinSession &logind = systemOwner_;
        const int takenBefore = logind.number(QStringLiteral("inhibit-calls"));
        auto events = platform::createSessionEvents();

        events->setDelaysSleep(true);
        events->setDelaysSleep(true);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 1);
        events->setDelaysSleep(false);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 0);
        QCOMPARE(logind.number(QStringLiteral("inhibit-calls")), takenBefore + 1);

        // Cleared before logind's answer came: the lock it hands over is closed.
        events->setDelaysSleep(true);
        events->setDelaysSleep(false);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibit-calls")), takenBefore + 2);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 0);

        // Still usable afterwards, and released when the object goes.
        events->setDelaysSleep(true);
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 1);
        events.reset();
        QTRY_COMPARE(logind.number(QStringLiteral("inhibitors")), 0);
    }

    // logind that starts after the program (or starts again) is asked for
    // the session anew, so its Lock and Active false are heard too.
    void logindStartedLaterIsHeard_data()
    {
        QTest::addColumn<bool>("wasThere");
        QTest::newRow("started after the program") << false;
        QTest::newRow("started again") << true;
    }

    void logindStartedLaterIsHeard()
    {
        QFETCH(bool, wasThere);
        std::unique_ptr<platform::SessionEvents> events;
        SessionEventRecorder recorder;
        if (wasThere) {
            events = platform::createSessionEvents();
            recorder.attach(*events);
        }
        QCOMPARE(systemOwner_.finish(), 0);
        StandinSession later;
        // The next tests find the usual owner, however this one ends.
        const auto restoreOwner = qScopeGuard([this, &later] {
            later.finish();
            QVERIFY(systemOwner_.start(QStringLiteral("system"), {QStringLiteral("org.freedesktop.login1")}));
        });
        if (!wasThere) {
            events = platform::createSessionEvents();
            recorder.attach(*events);
        }

        QVERIFY2(later.start(QStringLiteral("system"), {QStringLiteral("org.freedesktop.login1")}),
                 qPrintable(later.errors()));
        // The session is looked up once the name has its owner; until then a
        // Lock may pass unheard, so it is said until it is heard.
        QTRY_VERIFY(
            (later.command(QStringLiteral("lock")), recorder.count(SessionNotification::ScreenIsLocked) > 0));
        QCOMPARE(later.command(QStringLiteral("inactive")), QStringLiteral("ok"));
        QTRY_COMPARE(recorder.count(SessionNotification::SessionDidResignActive), 1);
        QCOMPARE(later.command(QStringLiteral("sleep")), QStringLiteral("ok"));
        QTRY_COMPARE(recorder.count(SessionNotification::WillSleep), 1);
    }

    // Without reachable buses (or without logind on one) the object is made
    // at once, takes observers and delay requests, keeps what needs no bus
    // working and goes away cleanly. Each case runs in a probe process of its
    // own, because the D-Bus library reads the addresses once per process.
    void unreachableBuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nothing at the addresses") << "missing";
        QTest::newRow("sockets nobody listens on") << "stale";
        QTest::newRow("addresses that are not addresses") << "garbage";
        QTest::newRow("system bus without logind") << "no-logind";
    }

    void unreachableBuses()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        std::unique_ptr<StandinSystemBus> emptyBus;
        QString system, session;
        if (kind == QLatin1String("missing")) {
            system = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("none-system"));
            session = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("none-session"));
        } else if (kind == QLatin1String("stale")) {
            system = session = QStringLiteral("unix:path=") + staleSocket(folder);
        } else if (kind == QLatin1String("garbage")) {
            system = session = QStringLiteral("not a bus address");
        } else {
            emptyBus = std::make_unique<StandinSystemBus>();
            QVERIFY(!emptyBus->address().isEmpty());
            system = emptyBus->address();
            session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);

        LineProcess probe;
        QVERIFY2(probe.start(helperProgram(QStringLiteral("quellpad-sessionprobe")), {}, environment),
                 qPrintable(probe.errors()));
        // The probe's screen change, and nothing else so far.
        QTRY_COMPARE(probe.command(QStringLiteral("counts")), QStringLiteral("0,0,0,0,0,0,1"));
        if (kind == QLatin1String("no-logind")) {
            // The session bus next to a system bus without logind still works.
            QCOMPARE(sessionOwner_.command(freedesktopSaver), QStringLiteral("ok"));
            QTRY_COMPARE(probe.command(QStringLiteral("counts")), QStringLiteral("0,0,0,0,0,1,1"));
        }
        QCOMPARE(probe.finish(), 0);
    }
};

QTEST_MAIN(TestLinuxSessionEvents)
#include "tst_linuxsessionevents.moc"
