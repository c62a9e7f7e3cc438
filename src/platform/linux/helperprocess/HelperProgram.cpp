#include "platform/linux/helperprocess/HelperProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString installedHelperProgram(const QString &name)
{
    // The program's own folder is the real one (/proc/self/exe), so the
    // path comes out without links, as pkexec compares it with its actions.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" QUELLPAD_HELPERS_FROM_PROGRAM "/") + name);
}

QString findHelperProgram(const QString &name, const QString &builtPath)
{
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString installed = installedHelperProgram(name);
    if (QFileInfo(installed).isExecutable())
        return installed;
    if (!builtPath.isEmpty() && QFileInfo(builtPath).isExecutable())
        return builtPath;
    return {};
}

} // namespace platform
