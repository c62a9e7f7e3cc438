#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A helper process driven line by line: it says "ready" once it has set
// itself up, then answers each command with one line. Its input is closed when
// the object goes, which ends it.
class LineProcess {
public:
    LineProcess() = default;
    ~LineProcess();
    LineProcess(const LineProcess &) = delete;
    LineProcess &operator=(const LineProcess &) = delete;

    // A program under QUELLPAD_BINARY_DIR.
    static QString builtProgram(const QString &relativePath);

    // True once the process has said "ready".
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // The answer line, or "error ..." when none came.
    QString command(const QString &line);
    // A command whose answer is a number; -1 when it is not one.
    int number(const QString &line);
    // Closes its input and waits for it to end; its exit code, -1 when it crashed.
    int finish();
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QString readLine();

    QProcess process_;
};
