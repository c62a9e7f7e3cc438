/*
 * Talks to a child program over its standard streams, one answer line for each command. start()
 * comes first and consumes the "ready" line, since an unread line would be taken for the answer to
 * the next command.
 */
#include "support/LineProcess.h"

#include <QDir>

LineProcess::~LineProcess()
{
    // finish() also gives -1 after a crash, so the state is checked again and only a process still
    // running is killed.
    if (process_.state() != QProcess::NotRunning && finish() == -1 &&
        process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString LineProcess::builtProgram(const QString &relativePath)
{
    return QDir(qEnvironmentVariable("QUELLPAD_BINARY_DIR")).filePath(relativePath);
}

bool LineProcess::start(const QString &program, const QStringList &arguments,
                        const QProcessEnvironment &environment)
{
    process_.setProcessEnvironment(environment);
    process_.start(program, arguments);
    return process_.waitForStarted(10000) && readLine() == QLatin1String("ready");
}

QString LineProcess::readLine()
{
    while (!process_.canReadLine()) {
        // The ten seconds start anew whenever output arrives without completing a line.
        if (!process_.waitForReadyRead(10000))
            return QStringLiteral("error no answer");
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString LineProcess::command(const QString &line)
{
    process_.write(line.toUtf8() + '\n');
    return readLine();
}

int LineProcess::number(const QString &line)
{
    bool ok = false;
    const int value = command(line).toInt(&ok);
    // An answer of "-1" looks the same as a failed conversion.
    return ok ? value : -1;
}

int LineProcess::finish()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000) || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}
