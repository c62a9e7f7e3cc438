// The log-out prompt against stand-in session managers on the test's private
// session bus: the first desktop's manager that is there gets the call that
// opens its own dialog, nobody gets one when none is there, and a manager
// that never answers blocks nothing.

#include "platform/linux/desktop/SessionLogoutPrompt.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

// A session manager that notes each call it gets, on a bus connection of its
// own, as another program on the desktop would be.
class StandInManager : public QObject {
    Q_OBJECT

public:
    StandInManager(const QString &service, const QString &path, const QString &interface, bool answers)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service)), service_(service),
          interface_(interface), answers_(answers)
    {
        bus_.registerObject(path, interface, this, QDBusConnection::ExportAllSlots);
        registered = bus_.registerService(service);
    }
    ~StandInManager() override
    {
        bus_.unregisterService(service_);
        QDBusConnection::disconnectFromBus(service_);
    }

    bool registered = false;
    QStringList calls;

public Q_SLOTS:
    // GNOME: Logout(u mode); Xfce: Logout(b show_dialog, b allow_save); KDE: promptLogout().
    void Logout(uint mode, const QDBusMessage &message)
    {
        note(QStringLiteral("Logout %1").arg(mode), message);
    }
    void Logout(bool showDialog, bool allowSave, const QDBusMessage &message)
    {
        note(QStringLiteral("Logout %1 %2").arg(showDialog).arg(allowSave), message);
    }
    void promptLogout(const QDBusMessage &message) { note(QStringLiteral("promptLogout"), message); }

private:
    void note(const QString &call, const QDBusMessage &message)
    {
        if (message.interface() != interface_)
            return;
        calls.append(call);
        if (!answers_)
            message.setDelayedReply(true); // and never reply
    }

    QDBusConnection bus_;
    QString service_;
    QString interface_;
    bool answers_;
};

class SessionLogoutPromptTest : public QObject {
    Q_OBJECT

private:
    static std::unique_ptr<StandInManager> gnome(bool answers = true)
    {
        return std::make_unique<StandInManager>(QStringLiteral("org.gnome.SessionManager"),
                                                QStringLiteral("/org/gnome/SessionManager"),
                                                QStringLiteral("org.gnome.SessionManager"), answers);
    }
    static std::unique_ptr<StandInManager> kde()
    {
        return std::make_unique<StandInManager>(QStringLiteral("org.kde.LogoutPrompt"),
                                                QStringLiteral("/LogoutPrompt"),
                                                QStringLiteral("org.kde.LogoutPrompt"), true);
    }
    static std::unique_ptr<StandInManager> xfce()
    {
        return std::make_unique<StandInManager>(QStringLiteral("org.xfce.SessionManager"),
                                                QStringLiteral("/org/xfce/SessionManager"),
                                                QStringLiteral("org.xfce.Session.Manager"), true);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void firstManagerThereGetsTheCall()
    {
        {
            auto x = xfce();
            auto k = kde();
            auto g = gnome();
            QVERIFY(x->registered && k->registered && g->registered);
            platform::SessionLogoutPrompt::request();
            QTRY_COMPARE(g->calls, QStringList{QStringLiteral("Logout 0")});
            QTest::qWait(200);
            QVERIFY(k->calls.isEmpty());
            QVERIFY(x->calls.isEmpty());
        }
        {
            auto x = xfce();
            auto k = kde();
            platform::SessionLogoutPrompt::request();
            QTRY_COMPARE(k->calls, QStringList{QStringLiteral("promptLogout")});
            QTest::qWait(200);
            QVERIFY(x->calls.isEmpty());
        }
        {
            auto x = xfce();
            platform::SessionLogoutPrompt::request();
            QTRY_COMPARE(x->calls, QStringList{QStringLiteral("Logout 1 0")});
        }
    }

    void noManagerAndSilentManagerBlockNothing()
    {
        QElapsedTimer clock;
        clock.start();
        platform::SessionLogoutPrompt::request();
        auto silent = gnome(false);
        platform::SessionLogoutPrompt::request();
        // Both return before any answer could have come.
        QVERIFY(clock.elapsed() < 2500);
        QTRY_COMPARE(silent->calls.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SessionLogoutPromptTest)
#include "tst_sessionlogoutprompt.moc"
