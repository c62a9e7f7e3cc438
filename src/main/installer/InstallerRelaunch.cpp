#include "main/installer/Installer.h"

#include <QCoreApplication>
#include <QStringList>

namespace Installer {

QString quote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString relaunchCommand(std::int64_t pid, const QString &program, const std::optional<QString> &ejecting,
                        const platform::ShellTools &tools)
{
    // The wait is what keeps two instances from ever running at once, and
    // what keeps the volume mounted until nothing runs from it any more.
    QString command = QStringLiteral("while kill -0 ") + QString::number(pid) +
                      QStringLiteral(" 2>/dev/null; do sleep 0.2; done; ") + tools.open + u' ' +
                      quote(program);
    if (ejecting) {
        command +=
            QStringLiteral("; sleep 1; ") + tools.detach + u' ' + quote(*ejecting) + u' ' + tools.detachQuiet;
    }
    return command;
}

void relaunch(platform::Files &files, const QString &bundlePath, const std::optional<QString> &ejecting,
              const std::function<void()> &terminate)
{
    const QString command =
        relaunchCommand(QCoreApplication::applicationPid(), files.executableInBundle(bundlePath), ejecting,
                        files.shellTools());
    // Whether the shell started is not looked at: this instance ends either
    // way, and the new copy is where the user can start it.
    files.startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    terminate();
}

} // namespace Installer
