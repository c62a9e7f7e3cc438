#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <vector>

// org.freedesktop.login1.Manager as far as Quellpad uses it: finding the
// session, and delay or block locks whose descriptors are real pipe ends, so
// the stand-in can see when the peer has closed its end.
class StandinLogin1Manager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    static QString path() { return QStringLiteral("/org/freedesktop/login1"); }

    using QObject::QObject;
    ~StandinLogin1Manager() override;

    // Locks whose other end is still open somewhere.
    int openLocks();
    int locksTaken() const { return locksTaken_; }
    // "what|who|why|mode" of the last lock granted, or "none".
    QString lastLock() const { return lastLock_; }

public Q_SLOTS:
    QDBusObjectPath GetSession(const QString &id);
    QDBusObjectPath GetSessionByPID(uint pid);
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode);

private:
    std::vector<int> readEnds_;
    int locksTaken_ = 0;
    QString lastLock_ = QStringLiteral("none");
};
