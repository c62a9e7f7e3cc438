#include "support/StandinSession.h"

#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

StandinSystemBus::StandinSystemBus()
{
    int out[2];
    if (::pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // The session configuration lets anyone own any name: the stand-in
    // logind needs exactly that.
    char program[] = "dbus-daemon";
    char session[] = "--session";
    char nofork[] = "--nofork";
    char print[] = "--print-address=1";
    char *argv[] = {program, session, nofork, print, nullptr};
    const int spawned = posix_spawnp(&pid_, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    QDeadlineTimer deadline(10000);
    while (!address_.endsWith('\n') && !deadline.hasExpired()) {
        pollfd ready = {out[0], POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[512];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        address_.append(buffer, got);
    }
    ::close(out[0]);
    address_ = address_.trimmed();
    if (!address_.isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_);
}

StandinSystemBus::~StandinSystemBus()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

StandinSession::~StandinSession()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // it quits when its input ends
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool StandinSession::start(const QString &bus, const QStringList &ownedNames)
{
    QStringList arguments{QStringLiteral("--bus"), bus};
    if (!ownedNames.isEmpty())
        arguments << QStringLiteral("--own") << ownedNames;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QUELLPAD_STANDIN_SESSION), arguments);
    QByteArray line;
    return readLine(&line, 10000) && line == "ready";
}

QByteArray StandinSession::ask(const QByteArray &command)
{
    process_.write(command + '\n');
    QByteArray line;
    readLine(&line, 10000);
    return line;
}

bool StandinSession::readLine(QByteArray *line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return false;
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    *line = process_.readLine().trimmed();
    return true;
}
