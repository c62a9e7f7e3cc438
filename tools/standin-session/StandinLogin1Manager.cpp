/*
 * Answers logind's session lookups and inhibitor calls, with a pipe behind each lock. Inhibit
 * checks its arguments, keeps the pipe's read end in readEnds_ and returns the write end to the
 * caller. openLocks later polls the kept ends and drops those that hung up, so a release is
 * noticed when the count is asked for, not when it happens.
 */
#include "StandinLogin1Manager.h"

#include "StandinLogin1Session.h"

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

StandinLogin1Manager::~StandinLogin1Manager()
{
    // Only ends not yet seen to hang up are left here; openLocks closes and erases the others
    // together, so none is closed twice.
    for (int fd : readEnds_)
        ::close(fd);
}

int StandinLogin1Manager::openLocks()
{
    // The read end of a pipe reports a hang-up once every write end is closed.
    std::erase_if(readEnds_, [](int fd) {
        pollfd probe = {fd, POLLIN, 0};
        // The zero timeout keeps the query from blocking, and poll reports POLLHUP even though
        // only POLLIN was requested.
        if (::poll(&probe, 1, 0) == 1 && (probe.revents & POLLHUP)) {
            ::close(fd);
            return true;
        }
        return false;
    });
    return static_cast<int>(readEnds_.size());
}

QDBusObjectPath StandinLogin1Manager::GetSession(const QString &id)
{
    if (id != QLatin1String("1")) {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                       QStringLiteral("No session '%1' known").arg(id));
        // sendErrorReply has already answered the call, so Qt does not send this empty value.
        return {};
    }
    return QDBusObjectPath(StandinLogin1Session::path());
}

QDBusObjectPath StandinLogin1Manager::GetSessionByPID(uint pid)
{
    Q_UNUSED(pid);
    // Everyone on this bus belongs to session 1.
    return QDBusObjectPath(StandinLogin1Session::path());
}

QDBusUnixFileDescriptor StandinLogin1Manager::Inhibit(const QString &what, const QString &who,
                                                      const QString &why, const QString &mode)
{
    // The same checks as logind: known lock types, and delay only for sleep
    // and shutdown.
    static const QStringList known = {QStringLiteral("shutdown"),
                                      QStringLiteral("sleep"),
                                      QStringLiteral("idle"),
                                      QStringLiteral("handle-power-key"),
                                      QStringLiteral("handle-suspend-key"),
                                      QStringLiteral("handle-hibernate-key"),
                                      QStringLiteral("handle-lid-switch")};
    // Empty parts are kept, so "sleep:" yields an empty type and is refused.
    const QStringList types = what.split(QLatin1Char(':'));
    const bool typesKnown = !what.isEmpty() && std::all_of(
                                                   types.begin(), types.end(),
                                                   [](const QString &type) { return known.contains(type); });
    const bool delayable = std::all_of(types.begin(), types.end(), [](const QString &type) {
        return type == QLatin1String("sleep") || type == QLatin1String("shutdown");
    });
    const bool modeKnown = mode == QLatin1String("block") || mode == QLatin1String("delay");
    // "sleep:shutdown" passes in either mode, but "sleep:idle" only as block, because idle cannot
    // be delayed.
    if (!typesKnown || !modeKnown || (mode == QLatin1String("delay") && !delayable)) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                       QStringLiteral("Invalid lock '%1' in mode '%2'").arg(what, mode));
        return {};
    }
    int ends[2];
    // O_CLOEXEC keeps both ends out of programs this process might start; an inherited write end
    // would hold back the hang-up.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("pipe failed"));
        return {};
    }
    // Reached only once the pipe exists, so refused calls change neither the count nor lastLock_.
    readEnds_.push_back(ends[0]);
    ++locksTaken_;
    lastLock_ = QStringList{what, who, why, mode}.join(QLatin1Char('|'));
    // The descriptor object keeps a copy; ours goes, so the peer's end is the only one.
    QDBusUnixFileDescriptor writeEnd(ends[1]);
    ::close(ends[1]);
    return writeEnd;
}
