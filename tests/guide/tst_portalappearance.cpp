// The portal's light or dark preference on the test's private session bus:
// a stand-in portal on a connection of its own owns the portal's name and
// answers Read (now, later, never, or oddly); a stranger on a third
// connection sends the same signal without owning the name.

#include "platform/linux/desktop/PortalAppearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");

QVariant wrapped(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// What Read sends back for a scheme: a variant in a variant around a uint32.
QVariant readAnswer(uint scheme)
{
    return wrapped(wrapped(QVariant(scheme)));
}

void sendChange(QDBusConnection connection, const QString &key, const QVariant &value)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settings, QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << key << wrapped(value);
    QVERIFY(connection.send(signal));
}

} // namespace

Q_DECLARE_METATYPE(std::optional<bool>)

class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit StandInPortal(QDBusConnection connection) : connection_(connection) {}

    // answer: what Read returns at once; unset: Read waits for answerNow().
    std::optional<QVariant> answer;
    bool fails = false;
    int reads = 0;

    void answerNow(const QVariant &value)
    {
        QVERIFY(!pending_.isEmpty());
        QVERIFY(connection_.send(pending_.takeFirst().createReply(value)));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        setDelayedReply(true);
        if (fails || group != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme")) {
            connection_.send(
                message().createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                           QStringLiteral("Requested setting not found")));
        } else if (answer) {
            connection_.send(message().createReply(*answer));
        } else {
            pending_.append(message());
        }
        return QDBusVariant();
    }

private:
    QDBusConnection connection_;
    QList<QDBusMessage> pending_;
};

class TestPortalAppearance : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInPortal> portal;
    int observed = 0;

    QDBusConnection ownerBus() const { return QDBusConnection(QStringLiteral("portal owner")); }
    QDBusConnection strangerBus() const { return QDBusConnection(QStringLiteral("stranger")); }

    // The portal's name owned by a connection of its own, with Read answered as the test says.
    void startPortal()
    {
        portal = std::make_unique<StandInPortal>(ownerBus());
        QVERIFY(ownerBus().registerObject(portalPath, portal.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(ownerBus().registerService(portalName));
    }
    std::unique_ptr<platform::PortalAppearance> watch()
    {
        auto appearance = std::make_unique<platform::PortalAppearance>(QDBusConnection::sessionBus());
        appearance->addObserver([this] { ++observed; });
        return appearance;
    }
    // Everything the stranger sent so far has been routed by the bus.
    void strangerFlushed() { QVERIFY(strangerBus().interface()->isServiceRegistered(portalName).isValid()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run with the DBUS option");
        // The machine's own portal, where one is installed, must not be
        // started by the bus when the watcher first reads: it would own the
        // name the stand-in needs, and answer with the machine's setting.
        const QStringList activatable =
            QDBusConnection::sessionBus().interface()->activatableServiceNames().value();
        QVERIFY2(!activatable.contains(portalName), qPrintable(activatable.join(u' ')));
        QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal owner"))
                    .isConnected());
        QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"))
                    .isConnected());
    }
    void init() { observed = 0; }
    void cleanup()
    {
        ownerBus().unregisterService(portalName);
        ownerBus().unregisterObject(portalPath);
        portal.reset();
    }

    void firstRead_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<std::optional<bool>>("dark");
        QTest::newRow("dark") << readAnswer(1) << false << std::optional<bool>(true);
        QTest::newRow("light") << readAnswer(2) << false << std::optional<bool>(false);
        QTest::newRow("no preference") << readAnswer(0) << false << std::optional<bool>();
        QTest::newRow("a value it does not know") << readAnswer(7) << false << std::optional<bool>();
        QTest::newRow("wrapped only once") << wrapped(QVariant(1u)) << false << std::optional<bool>(true);
        QTest::newRow("not a number")
            << wrapped(wrapped(QStringLiteral("dark"))) << false << std::optional<bool>();
        QTest::newRow("an error") << QVariant() << true << std::optional<bool>();
    }
    void firstRead()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, fails);
        QFETCH(std::optional<bool>, dark);
        startPortal();
        portal->answer = answer;
        portal->fails = fails;
        const auto appearance = watch();
        QTRY_COMPARE(portal->reads, 1);
        if (dark) {
            QTRY_COMPARE(appearance->prefersDark(), dark);
            QCOMPARE(observed, 1);
        } else {
            // Sent after the answer, so heard after it: by then the answer has
            // been taken for what it is, no preference, and no change.
            sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(2u));
            QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>(false));
            QCOMPARE(observed, 1);
        }
    }

    void followsChangesOfTheOwnerOnly()
    {
        startPortal();
        portal->answer = readAnswer(1);
        const auto appearance = watch();
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>(true));

        sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(2u));
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>(false));
        QCOMPARE(observed, 2);

        // A stranger's signal and another setting of the portal's change nothing.
        sendChange(strangerBus(), QStringLiteral("color-scheme"), QVariant(1u));
        strangerFlushed();
        sendChange(ownerBus(), QStringLiteral("accent-color"), QVariant(1u));
        sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(0u));
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>());
        QCOMPARE(observed, 3);

        // The same value again is no change.
        sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(0u));
        sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(1u));
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>(true));
        QCOMPARE(observed, 4);
    }

    void silentPortalDoesNotHoldAnythingUp()
    {
        startPortal();
        const auto appearance = watch();
        // Made while the portal has not answered, and no preference until it does.
        QTRY_COMPARE(portal->reads, 1);
        QCOMPARE(appearance->prefersDark(), std::optional<bool>());
        // Changes are followed meanwhile; the read's late answer is older news.
        sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(2u));
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>(false));
        portal->answerNow(readAnswer(1));
        sendChange(ownerBus(), QStringLiteral("accent-color"), QVariant(1u));
        sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(0u));
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>());
        QCOMPARE(observed, 2);
    }

    void lateAnswerCounts()
    {
        startPortal();
        const auto appearance = watch();
        QTRY_COMPARE(portal->reads, 1);
        portal->answerNow(readAnswer(1));
        QTRY_COMPARE(appearance->prefersDark(), std::optional<bool>(true));
        QCOMPARE(observed, 1);
    }

    void missingPortalThenOneArrives()
    {
        // Nobody owns the name: the read fails at once, there is no preference.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(portalName).value());
        const auto appearance = watch();
        QCOMPARE(appearance->prefersDark(), std::optional<bool>());
        // A stranger is not the portal, however it calls itself in its signals.
        sendChange(strangerBus(), QStringLiteral("color-scheme"), QVariant(2u));
        strangerFlushed();
        // A portal that starts later is listened to.
        startPortal();
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(portalName).value());
        QTRY_COMPARE_WITH_TIMEOUT(
            (sendChange(ownerBus(), QStringLiteral("color-scheme"), QVariant(1u)), appearance->prefersDark()),
            std::optional<bool>(true), 5000);
        QCOMPARE(observed, 1);
        QCOMPARE(portal->reads, 0);
    }
};

QTEST_MAIN(TestPortalAppearance)
#include "tst_portalappearance.moc"
