/*
 * Starts the watchdog helper with posix_spawn and collects its exit status later. The caller gets
 * one end of a socket pair and the process id, and owns both: it closes the socket and then passes
 * the id to the reaping function, so that no zombie stays behind.
 */
#include "platform/linux/input/WatchdogHelperSpawn.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char **environ;

namespace platform {

SpawnedWatchdogHelper spawnWatchdogHelper(const QString &path, int helperDescriptor)
{
    QByteArray file = QFile::encodeName(path);
    if (file.isEmpty())
        return {};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses the close-on-exec flag, so it alone survives into the helper while both
    // original ends close there. The actions run in order: a helperDescriptor of 0, 1 or 2 would
    // be replaced by the /dev/null opens that follow.
    posix_spawn_file_actions_adddup2(&actions, pair[1], helperDescriptor);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals come in unblocked and at their defaults.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *argv[] = {file.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, file.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (failed) {
        ::close(pair[0]);
        return {};
    }
    return {pair[0], pid};
}

void reapWatchdogHelper(pid_t pid)
{
    if (pid <= 0)
        return;
    using namespace std::chrono_literals;
    // Polls up to 100 times, 1 ms apart, so a helper that hangs delays the caller by roughly a
    // tenth of a second and is then left unreaped. An error from waitpid (-1) ends the loop as
    // well.
    for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(1ms);
}

} // namespace platform
