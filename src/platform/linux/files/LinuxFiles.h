#pragma once

#include "platform/files.h"

namespace platform {

// Files and processes on Linux: the freedesktop Trash through GIO, the XDG
// user folders, and ~/Applications as the home of portable bundles.
class LinuxFiles : public Files {
public:
    // The executable the bundle is looked for around; empty means this
    // program's own.
    explicit LinuxFiles(QString executablePath = {});

    Bundle bundle() override;
    QString executableInBundle(const QString &bundlePath) override;
    QString downloadsPath() override;
    QString applicationsPath() override;
    QStringList volumeRoots() override;
    bool exists(const QString &path) override;
    std::optional<PlatformError> makeDirectory(const QString &path) override;
    std::optional<PlatformError> trash(const QString &path) override;
    std::optional<PlatformError> copy(const QString &from, const QString &to) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    ShellTools shellTools() override;

private:
    QString executablePath_;
};

} // namespace platform
