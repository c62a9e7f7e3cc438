#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

// logind's view of the machine and of this program's login session: sleep,
// power-off, the session being locked and the session becoming inactive (the
// user switched away or logged out). Signals count only when they come from
// the current owner of org.freedesktop.login1.
class LogindSession final : public QObject {
    Q_OBJECT
public:
    // Looks the session up and subscribes before it returns, with short
    // time-outs, so nothing said afterwards is missed. A logind that is not
    // there yet, or that starts again, is asked once it owns its name.
    explicit LogindSession(const QDBusConnection &systemBus, QObject *parent = nullptr);

Q_SIGNALS:
    void willSleep();
    void willPowerOff();
    void locked();
    void resignedActive();

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);
    void onLock();
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);

private:
    QString findSessionPath();
    void watchSession(const QString &path);
    void ownerChanged(const QString &newOwner);
    void findSessionLater(const QString &method, const QVariant &argument, quint64 generation);
    void readActive(bool announce);
    void noteActive(bool active);

    QDBusConnection bus_;
    QString sessionPath_;
    std::optional<bool> active_;
    // Counts the owners seen; answers meant for an earlier one are dropped.
    quint64 generation_ = 0;
};

} // namespace platform
