#pragma once

// Test-side drivers for the session's stand-ins: a private dbus-daemon that
// plays the system bus, and tools/standin-session processes that own (or
// merely talk like) logind and the screen savers.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <sys/types.h>

// A dbus-daemon of the test's own that plays the system bus. Started before
// the application object exists, because the D-Bus library reads the bus
// addresses from the environment once, on its first use.
class StandinSystemBus {
public:
    StandinSystemBus();
    ~StandinSystemBus();
    StandinSystemBus(const StandinSystemBus &) = delete;
    StandinSystemBus &operator=(const StandinSystemBus &) = delete;

    bool isRunning() const { return pid_ > 0 && !address_.isEmpty(); }
    const QByteArray &address() const { return address_; }

private:
    pid_t pid_ = -1;
    QByteArray address_;
};

// One standin-session process, driven line by line.
class StandinSession {
public:
    ~StandinSession();
    // --bus <bus> [--own names...]; true once it has said "ready".
    bool start(const QString &bus, const QStringList &ownedNames = {});
    // One command and its one-line answer (empty when none came).
    QByteArray ask(const QByteArray &command);

private:
    bool readLine(QByteArray *line, int timeoutMs);
    QProcess process_;
};
