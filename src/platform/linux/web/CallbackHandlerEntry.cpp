#include "platform/linux/web/CallbackHandlerEntry.h"

#include "platform/linux/loginitem/DesktopEntryFile.h"
#include "platform/linux/loginitem/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <utility>

namespace platform {

namespace {

const QString schemeType = QStringLiteral("x-scheme-handler/quellpad");
// The desktop's tools are small scripts; one that hangs must not hold the launch.
constexpr int toolDeadlineMs = 5000;

void runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (tool.waitForStarted(toolDeadlineMs) && !tool.waitForFinished(toolDeadlineMs)) {
        tool.kill();
        tool.waitForFinished(1000);
    }
}

} // namespace

CallbackHandlerEntry::CallbackHandlerEntry() : CallbackHandlerEntry(defaultFilePath())
{
}

CallbackHandlerEntry::CallbackHandlerEntry(QString filePath) : filePath_(std::move(filePath))
{
}

QString CallbackHandlerEntry::defaultFilePath()
{
    // A relative or empty value is to be ignored, as the base directory rules say.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/applications/" QUELLPAD_APP_ID ".handler.desktop");
}

QByteArray CallbackHandlerEntry::entryFor(const RunningCopy &copy)
{
    const QString group = DesktopEntryFile::mainGroup();
    const QString folder = QFileInfo(copy.program).absolutePath();
    const bool inMenu = copy.isInApplicationsFolder();
    DesktopEntryFile entry;
    // A bundle folder's own desktop file says what its menu entry shows
    // (name, comment, category); only where the program is needs saying.
    if (inMenu && copy.kind == RunningCopy::Kind::BundleFolder) {
        QFile own(folder + QStringLiteral("/" QUELLPAD_APP_ID ".desktop"));
        if (own.open(QIODevice::ReadOnly))
            entry = DesktopEntryFile::parse(own.readAll());
    }
    entry.setValue(group, QStringLiteral("Type"), QStringLiteral("Application"));
    if (!entry.contains(group, QStringLiteral("Name")))
        entry.setValue(group, QStringLiteral("Name"), QStringLiteral(QUELLPAD_DISPLAY_NAME));
    entry.setValue(group, QStringLiteral("Exec"),
                   XdgAutostartEntry::execCommand(copy.program) + QStringLiteral(" %u"));
    // Once the copy is gone, the desktop passes over its entry.
    entry.setValue(group, QStringLiteral("TryExec"), copy.program);
    // A bundle folder carries its icon; the theme may know it by name too.
    const QString icon = folder + QStringLiteral("/" QUELLPAD_APP_ID ".svg");
    entry.setValue(group, QStringLiteral("Icon"),
                   copy.kind == RunningCopy::Kind::BundleFolder && QFileInfo::exists(icon)
                       ? icon
                       : QStringLiteral(QUELLPAD_APP_ID));
    entry.setValue(group, QStringLiteral("MimeType"), schemeType + u';');
    if (inMenu && !entry.contains(group, QStringLiteral("Categories")))
        entry.setValue(group, QStringLiteral("Categories"), QStringLiteral("Utility;"));
    entry.setValue(group, QStringLiteral("NoDisplay"),
                   inMenu ? QStringLiteral("false") : QStringLiteral("true"));
    entry.setValue(group, QStringLiteral("StartupNotify"), QStringLiteral("false"));
    return entry.toText();
}

CallbackHandlerEntry::Outcome CallbackHandlerEntry::update(const RunningCopy &copy)
{
    if (copy.kind == RunningCopy::Kind::SystemInstall)
        return Outcome::NotNeeded;
    const QByteArray text = entryFor(copy);
    QFile existing(filePath_);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return Outcome::Unchanged;

    const QFileInfo where(filePath_);
    if (!QDir().mkpath(where.absolutePath()))
        return Outcome::Failed;
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Outcome::Failed;
    runTool(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), where.absolutePath()});
    runTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), where.fileName(), schemeType});
    return Outcome::Written;
}

} // namespace platform
