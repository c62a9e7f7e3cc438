#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace platform {

// A logind delay lock on sleep and power-off: while its descriptor is open,
// logind waits (up to its InhibitDelayMaxSec) before going down, which gives
// the program time to hand the keyboard back. It is only ever taken when
// asked for, never again on its own after a sleep.
class SleepInhibitor final : public QObject {
    Q_OBJECT
public:
    explicit SleepInhibitor(const QDBusConnection &systemBus, QObject *parent = nullptr);

    // Asking logind does not block: the lock is held once its reply is in,
    // and a reply that comes after the lock was given up is closed at once.
    void setHeld(bool held);

private:
    void request();

    QDBusConnection bus_;
    bool wanted_ = false;
    bool pending_ = false;
    QDBusUnixFileDescriptor lock_;
};

} // namespace platform
