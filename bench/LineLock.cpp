/*
 * Talks to a lock process in lines over its stdin and stdout. After start has seen "ready",
 * requestLock and waitForLocked are called in pairs, and finish ends the process.
 */
#include "LineLock.h"

#include <QDeadlineTimer>

QByteArray waitForLineStartingWith(QProcess &process, const QByteArray &prefix, int timeoutMs,
                                   Clock::time_point *readAt)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Complete lines already buffered are handed out even after the process has ended or the
        // time has run out.
        while (!process.canReadLine()) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return {};
            // At least 1 ms, because the deadline may pass after the check above.
            process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith(prefix)) {
            if (readAt)
                *readAt = Clock::now();
            return line;
        }
    }
}

LineLock::~LineLock()
{
    finish();
}

bool LineLock::start(const QString &program, const QStringList &arguments)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    return process_.waitForStarted(10000) && waitForLineStartingWith(process_, "ready", 20000) == "ready";
}

Clock::time_point LineLock::requestLock()
{
    // Taken before the write, so the pipe's delay counts towards the lock's time.
    const Clock::time_point at = Clock::now();
    process_.write("start\n");
    process_.waitForBytesWritten(1000);
    return at;
}

bool LineLock::waitForLocked(int timeoutMs)
{
    for (;;) {
        // The empty prefix matches whatever line comes next; others are skipped, and timeoutMs
        // starts afresh for each.
        const QByteArray line = waitForLineStartingWith(process_, "", timeoutMs);
        if (line == "locked")
            return true;
        if (line.isEmpty() || line == "failed")
            return false;
    }
}

void LineLock::finish()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    // The process also sees end of input; after 5 seconds it is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
