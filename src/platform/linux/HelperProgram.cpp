/*
 * Looks for an executable file in the running program's own directory first, then at builtPath; a
 * file without execute permission counts as absent.
 */
#include "platform/linux/HelperProgram.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

QString findHelperProgram(const QString &name, const QString &builtPath)
{
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
    if (QFileInfo(beside).isExecutable())
        return beside;
    if (!builtPath.isEmpty() && QFileInfo(builtPath).isExecutable())
        return builtPath;
    return {};
}

} // namespace platform
