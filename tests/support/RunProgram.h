#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// How a program run by a test ended: its exit code (-1 when it could not be
// started, crashed or ran past the time limit) and everything it printed,
// standard output and error together.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

inline ProgramRun runProgram(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory = {}, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProgramRun result;
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}
