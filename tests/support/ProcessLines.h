#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

// Reads the process's output until it says line (other lines are passed
// over); false when it ends or the time runs out first.
inline bool waitForLine(QProcess &process, const QByteArray &line, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == line)
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return false;
}
