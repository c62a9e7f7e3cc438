#pragma once

// A lock in a process of its own that is told when to lock: it says "ready"
// once set up, and to each "start" line it answers "locked" (or "failed");
// the unlock word typed at the keyboard ends the lock. The minimal lock, the
// floor and the lock probe speak this.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

using Clock = std::chrono::steady_clock;

// Reads lines until one starts with prefix, which is returned whole (trimmed)
// with the moment it was read; an empty line when the process ends first or
// the time runs out.
QByteArray waitForLineStartingWith(QProcess &process, const QByteArray &prefix, int timeoutMs,
                                   Clock::time_point *readAt = nullptr);

class LineLock {
public:
    ~LineLock();
    bool start(const QString &program, const QStringList &arguments);
    pid_t pid() const { return pid_t(process_.processId()); }
    Clock::time_point requestLock();
    bool waitForLocked(int timeoutMs = 10000);
    void finish();

private:
    QProcess process_;
};
