#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Drives one tools/standin-session process: it owns the given names on the
// given bus (as seen through this process's environment) and answers one line
// per command.
class StandinSession {
public:
    StandinSession() = default;
    ~StandinSession();
    StandinSession(const StandinSession &) = delete;
    StandinSession &operator=(const StandinSession &) = delete;

    // True once the stand-in reported that it owns its names.
    bool start(const QString &bus, const QStringList &names);
    // The answer line, or "error ..." when none came.
    QString command(const QString &line);
    // A command whose answer is a number; -1 when it is not one.
    int number(const QString &line);
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QString readLine();

    QProcess process_;
};
