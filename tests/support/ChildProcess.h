#pragma once

// The programs a test starts, in the three ways tests use them: run to the
// end (runProgram, runTool), watched for a line they print (waitForLine), or
// driven line by line (LineProcess). Programs of this build are found by
// builtProgram, the helpers of tests/helpers/ by helperProgram.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// A program under QUELLPAD_BINARY_DIR ("tools/standin-session/standin-session").
inline QString builtProgram(const QString &relativePath)
{
    return QDir(qEnvironmentVariable("QUELLPAD_BINARY_DIR")).filePath(relativePath);
}

// One of the helper programs tests start, by its name ("quellpad-lockprobe").
inline QString helperProgram(const QString &name)
{
    return builtProgram(QStringLiteral("tests/helpers/") + name);
}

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
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// The program's trimmed standard output, or "<failed: ...>" with what it said
// on its standard error: compared with the expected output, a failure shows
// why.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The next line the process prints, trimmed; none when it ends or the time
// runs out first.
inline std::optional<QByteArray> nextLine(QProcess &process, const QDeadlineTimer &deadline)
{
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return process.readLine().trimmed();
}

// Reads the process's output until it says line (other lines are passed
// over); false when it ends or the time runs out first.
inline bool waitForLine(QProcess &process, const QByteArray &line, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (const std::optional<QByteArray> next = nextLine(process, deadline))
        if (*next == line)
            return true;
    return false;
}

// Asks the process to end (SIGTERM) and waits up to graceMs; kills it when it
// has not ended by then. Nothing when it is not running.
inline void stopProcess(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A helper process driven line by line: it says "ready" once it has set
// itself up, then answers each command with one line. Its input is closed when
// the object goes, which ends it.
class LineProcess {
public:
    LineProcess() = default;
    ~LineProcess()
    {
        if (process_.state() != QProcess::NotRunning && finish() == -1 &&
            process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LineProcess(const LineProcess &) = delete;
    LineProcess &operator=(const LineProcess &) = delete;

    // True once the process has said "ready".
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        return process_.waitForStarted(10000) && answer() == QLatin1String("ready");
    }
    // The answer line, or "error ..." when none came.
    QString command(const QString &line)
    {
        process_.write(line.toUtf8() + '\n');
        return answer();
    }
    // A command whose answer is a number; -1 when it is not one.
    int number(const QString &line)
    {
        bool ok = false;
        const int value = command(line).toInt(&ok);
        return ok ? value : -1;
    }
    // Closes its input and waits for it to end; its exit code, -1 when it crashed.
    int finish()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QString answer()
    {
        const std::optional<QByteArray> line = nextLine(process_, QDeadlineTimer(10000));
        return line ? QString::fromUtf8(*line) : QStringLiteral("error no answer");
    }

    QProcess process_;
};
