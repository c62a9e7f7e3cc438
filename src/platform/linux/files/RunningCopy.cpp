/*
 * Works out which kind of copy a program path belongs to by trying the AppImage case first, then a
 * desktop file beside the executable, and treating what is left as a system install. Nothing is
 * cached, so each call reads the environment and the disk again.
 */
#include "platform/linux/files/RunningCopy.h"

#include "platform/linux/files/ResolvedPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

RunningCopy RunningCopy::find(const QString &executable)
{
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;

    const QString appImage = qEnvironmentVariable("APPIMAGE");
    const QString appDir = qEnvironmentVariable("APPDIR");
    // The added slash keeps a sibling folder out: with $APPDIR at /tmp/a, the program /tmp/ab/run
    // does not match.
    if (!appImage.isEmpty() && !appDir.isEmpty() && program.startsWith(resolvedPath(appDir) + u'/')) {
        const QString image = QDir::cleanPath(QFileInfo(appImage).absoluteFilePath());
        return {Kind::AppImage, image, image};
    }

    const QFileInfo info(program);
    const QString folder = info.absolutePath();
    if (QFileInfo::exists(folder + QStringLiteral("/" QUELLPAD_APP_ID ".desktop")))
        return {Kind::BundleFolder, folder, info.absoluteFilePath()};
    return {Kind::SystemInstall, info.absoluteFilePath(), info.absoluteFilePath()};
}

QString RunningCopy::applicationsFolder()
{
    return resolvedPath(QDir::homePath()) + QStringLiteral("/Applications");
}

bool RunningCopy::isInApplicationsFolder() const
{
    return kind != Kind::SystemInstall && bundle.startsWith(applicationsFolder() + u'/');
}

} // namespace platform
