#pragma once

// The real file backend with only where the program runs from, the mount
// roots and the starting of programs put in the test's hands: every copy,
// trash and folder operation still happens on disk.

#include "platform/files.h"
#include "platform/linux/files/LinuxFiles.h"

#include <QDir>
#include <QList>

#include <optional>

// Stand-ins for /media/ and /run/media/, so volume cases need no mount.
inline QString mountBase()
{
    return QDir::homePath() + QStringLiteral("/mnt");
}

inline QStringList fakeRoots()
{
    return {mountBase() + QStringLiteral("/media/"), mountBase() + QStringLiteral("/run/media/")};
}

struct StartedProgram {
    QString program;
    QStringList arguments;
};

class TestFiles : public platform::Files {
public:
    TestFiles() : real(std::make_unique<platform::LinuxFiles>()) {}

    platform::Bundle runningFrom;
    std::optional<QStringList> roots;
    std::optional<QString> downloads;
    QList<StartedProgram> started;

    platform::Bundle bundle() override { return runningFrom; }
    QString executableInBundle(const QString &bundlePath) override
    {
        return real->executableInBundle(bundlePath);
    }
    QString downloadsPath() override { return downloads ? *downloads : real->downloadsPath(); }
    QString applicationsPath() override { return real->applicationsPath(); }
    QStringList volumeRoots() override { return roots ? *roots : real->volumeRoots(); }
    bool exists(const QString &path) override { return real->exists(path); }
    std::optional<platform::PlatformError> makeDirectory(const QString &path) override
    {
        return real->makeDirectory(path);
    }
    std::optional<platform::PlatformError> trash(const QString &path) override { return real->trash(path); }
    std::optional<platform::PlatformError> copy(const QString &from, const QString &to) override
    {
        return real->copy(from, to);
    }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append({program, arguments});
        return true;
    }
    platform::ShellTools shellTools() override { return real->shellTools(); }

private:
    std::unique_ptr<platform::Files> real;
};
