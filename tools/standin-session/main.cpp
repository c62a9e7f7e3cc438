// standin-session: a stand-in for logind and the session's screen savers.
//
//   standin-session --bus system|session --own <name>...
//
// Owns the given names on that bus (none: it can still send their signals,
// as a process that does not own them), prints "ready", then reads commands
// on stdin, one per line, and answers each with one line:
//
//   sleep | wake                 PrepareForSleep(true | false)
//   shutdown | shutdown-cancelled  PrepareForShutdown(true | false)
//   lock | unlock                Lock / Unlock on session 1
//   inactive | active            session 1's Active, announced with its value
//   inactive-invalidated         Active becomes false, announced as invalidated
//   screensaver <name> [off]     ActiveChanged(true | false) of that saver
//   inhibitors                   number of lock descriptors still open
//   inhibit-calls                number of locks granted so far
//   last-inhibit                 what|who|why|mode of the last lock, or "none"
//   quit
//
// Owning org.freedesktop.login1 serves its Manager (GetSession, GetSessionByPID,
// Inhibit) at /org/freedesktop/login1 and session 1 (Active, Id) at
// /org/freedesktop/login1/session/_31.

#include "StandinConsole.h"
#include "StandinLogin1Manager.h"
#include "StandinLogin1Session.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString busType = QStringLiteral("session");
    QStringList names;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--bus") && i + 1 < arguments.size()) {
            busType = arguments[++i];
        } else if (arguments[i] == QLatin1String("--own")) {
            while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                names << arguments[++i];
        } else {
            std::fprintf(stderr, "usage: standin-session --bus system|session --own <name>...\n");
            return 2;
        }
    }
    if (busType != QLatin1String("system") && busType != QLatin1String("session")) {
        std::fprintf(stderr, "standin-session: --bus takes system or session\n");
        return 2;
    }

    QDBusConnection bus =
        busType == QLatin1String("system") ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "standin-session: cannot reach the %s bus: %s\n", qPrintable(busType),
                     qPrintable(bus.lastError().message()));
        return 1;
    }

    StandinLogin1Manager *manager = nullptr;
    StandinLogin1Session *session = nullptr;
    if (names.contains(QLatin1String("org.freedesktop.login1"))) {
        manager = new StandinLogin1Manager(&app);
        session = new StandinLogin1Session(&app);
        bus.registerObject(StandinLogin1Manager::path(), manager, QDBusConnection::ExportAllSlots);
        bus.registerObject(StandinLogin1Session::path(), session, QDBusConnection::ExportAllProperties);
    }
    StandinConsole console(bus, manager, session);

    for (const QString &name : names) {
        const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            std::fprintf(stderr, "standin-session: cannot own %s\n", qPrintable(name));
            return 1;
        }
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
