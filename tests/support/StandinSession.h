#pragma once

// Test-side drivers for the session's stand-ins: a private dbus-daemon that
// plays the system bus, and tools/standin-session processes that own (or
// merely talk like) logind and the screen savers.

#include "support/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A dbus-daemon of the test's own that plays the system bus. Spawned without
// QProcess so that it can start before the application object exists: the
// D-Bus library reads the bus addresses from the environment once, on its
// first use, and the caller puts address() there before that.
class StandinSystemBus {
public:
    StandinSystemBus();
    ~StandinSystemBus();
    StandinSystemBus(const StandinSystemBus &) = delete;
    StandinSystemBus &operator=(const StandinSystemBus &) = delete;

    // Empty when the daemon did not start.
    const QString &address() const { return address_; }

private:
    pid_t pid_ = -1;
    QString address_;
};

// One standin-session process on the bus the environment names, owning the
// given names (or, without any, a process that merely talks like an owner).
class StandinSession : public LineProcess {
public:
    bool start(const QString &bus, const QStringList &ownedNames = {})
    {
        QStringList arguments{QStringLiteral("--bus"), bus};
        if (!ownedNames.isEmpty())
            arguments << QStringLiteral("--own") << ownedNames;
        return LineProcess::start(builtProgram(QStringLiteral("tools/standin-session/standin-session")),
                                  arguments);
    }
};
