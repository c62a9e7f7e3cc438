#pragma once

#include <QString>

#include <sys/types.h>

namespace platform {

struct SpawnedWatchdogHelper {
    int socket = -1; // our end of the pair
    pid_t pid = -1;
};

// Starts the helper in a process group of its own (a terminal's Ctrl+Z or
// Ctrl+C that stops the program must not stop it), stdio on /dev/null and
// the other end of a seqpacket socket pair as its descriptor
// `helperDescriptor`. Null socket and pid when it could not be started.
SpawnedWatchdogHelper spawnWatchdogHelper(const QString &path, int helperDescriptor);

// Waits briefly for a helper told to go (it exits when its socket ends).
void reapWatchdogHelper(pid_t pid);

} // namespace platform
