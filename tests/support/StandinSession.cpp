/*
 * Spawns a dbus-daemon, reads the bus address it prints through a pipe and terminates it on
 * destruction. The constructor blocks until a whole line has arrived, the pipe closes or ten
 * seconds pass.
 */
#include "support/StandinSession.h"

#include <QDeadlineTimer>

#include <csignal>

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
    // The pipe becomes the child's descriptor 1, the one --print-address=1 writes to.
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
        // Keeps the destructor from signalling or waiting for a process that was never started.
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    QByteArray printed;
    QDeadlineTimer deadline(10000);
    while (!printed.endsWith('\n') && !deadline.hasExpired()) {
        pollfd ready = {out[0], POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[512];
        // Gives 0 once the daemon has exited, since the parent has closed its own write end; the
        // loop then ends before the deadline.
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        printed.append(buffer, got);
    }
    ::close(out[0]);
    address_ = QString::fromUtf8(printed.trimmed());
}

StandinSystemBus::~StandinSystemBus()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}
