/*
 * Runs a helper process and talks to it in lines: each command written to its input is answered by
 * one line on its output. Commands make sense only after start() has returned true, which takes
 * the process's own "ready" line and not just a successful launch.
 */
#include "StandinSession.h"

#include <QDir>

StandinSession::~StandinSession()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // it quits at the end of its input
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool StandinSession::start(const QString &bus, const QStringList &names)
{
    const QString binary = QDir(qEnvironmentVariable("QUELLPAD_BINARY_DIR"))
                               .filePath(QStringLiteral("tools/standin-session/standin-session"));
    process_.start(binary, QStringList{QStringLiteral("--bus"), bus, QStringLiteral("--own")} + names);
    return process_.waitForStarted(10000) && readLine() == QLatin1String("ready");
}

// Waits up to ten seconds for each piece of output. A timeout or an exited process becomes an
// ordinary reply text, so a caller comparing with "ok" simply fails.
QString StandinSession::readLine()
{
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(10000))
            return QStringLiteral("error no answer");
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString StandinSession::command(const QString &line)
{
    process_.write(line.toUtf8() + '\n');
    return readLine();
}

// A reply that is no integer, such as "error no answer", gives -1.
int StandinSession::number(const QString &line)
{
    bool ok = false;
    const int value = command(line).toInt(&ok);
    return ok ? value : -1;
}
