#pragma once

#include "platform/loginitem.h"

#include <QString>

namespace platform {

// Open at Login as an XDG autostart entry: the desktop session starts every
// program that has an enabled desktop file in $XDG_CONFIG_HOME/autostart.
// The file is the only record; its status is read from it every time, so a
// switch the user flips in the desktop's own settings shows at once. An
// entry whose program is gone (a copy moved or deleted since) starts
// nothing, and so counts as off: choosing the item then registers this copy.
class XdgAutostartEntry : public LoginItem {
public:
    // The entry of this program, at the place the environment names now.
    XdgAutostartEntry();
    explicit XdgAutostartEntry(QString filePath);

    // $XDG_CONFIG_HOME (else ~/.config) + "/autostart/<app id>.desktop".
    static QString defaultFilePath();
    // The file the session should start: the AppImage when running as one,
    // else this executable (see RunningCopy).
    static QString runningProgram();
    // The program as the first word of an Exec value, quoted where the
    // desktop entry rules want it (before the string escapes of the file).
    static QString execCommand(const QString &program);
    // The other way round: the program an Exec value starts, its first word
    // with the quoting undone; empty when there is none or a quote is left
    // open.
    static QString programOfExec(const QString &exec);

    const QString &filePath() const { return filePath_; }

    Status status() override;
    std::optional<PlatformError> registerItem() override;
    std::optional<PlatformError> unregisterItem() override;

private:
    QString filePath_;
};

} // namespace platform
