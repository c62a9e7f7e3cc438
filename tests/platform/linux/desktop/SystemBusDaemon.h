#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own that stands in for the system bus: a
// session-like policy (anyone may own anything) on a socket in a temporary
// folder. Stopped when the object goes.
class SystemBusDaemon {
public:
    SystemBusDaemon();
    ~SystemBusDaemon();
    SystemBusDaemon(const SystemBusDaemon &) = delete;
    SystemBusDaemon &operator=(const SystemBusDaemon &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};
