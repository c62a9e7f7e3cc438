#pragma once

// A lock in a process of its own that is told when to lock: it says "ready"
// once set up, and to each "start" line it answers "locked" (or "failed");
// the unlock word typed at the keyboard ends the lock. Quellpad's lock probe
// and the minimal lock's child both speak this.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

class LockProcess {
public:
    LockProcess() = default;
    ~LockProcess();
    LockProcess(const LockProcess &) = delete;
    LockProcess &operator=(const LockProcess &) = delete;

    // Starts the program and waits for "ready".
    bool start(const QString &program, const QStringList &arguments);
    pid_t pid() const { return pid_t(process_.processId()); }
    // Sends "start" and returns once it has left for the process.
    std::chrono::steady_clock::time_point requestLock();
    // Reads lines until the answer to a request; false on "failed" or none.
    bool waitForLocked(int timeoutMs = 10000);
    // Asks it to end and waits for that.
    void finish();

private:
    QProcess process_;
};

// Reads lines until one starts with prefix, which is returned whole (trimmed)
// with the moment it was read; an empty line when the process ends first or
// the time runs out.
QByteArray waitForLineStartingWith(QProcess &process, const QByteArray &prefix, int timeoutMs,
                                   std::chrono::steady_clock::time_point *readAt = nullptr);
