#include "platform/linux/loginitem/XdgAutostartEntry.h"

#include "platform/linux/files/RunningCopy.h"
#include "platform/linux/loginitem/DesktopEntryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace platform {

namespace {

const QString hiddenKey = QStringLiteral("Hidden");
const QString gnomeEnabledKey = QStringLiteral("X-GNOME-Autostart-enabled");
const QString execKey = QStringLiteral("Exec");
const QString tryExecKey = QStringLiteral("TryExec");

// The system's own text, after the file it is about, so the user knows where to look.
PlatformError fileError(const QString &path, const QFileDevice &file)
{
    return PlatformError{QStringLiteral("QFileDevice"), int(file.error()),
                         QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
}

PlatformError fileError(const QString &path, const std::error_code &error)
{
    return PlatformError{QStringLiteral("posix"), error.value(),
                         QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                      QString::fromLocal8Bit(error.message()))};
}

// What the session would start: an executable file at a path, or found
// through PATH by its name, as GLib's launcher looks for it.
bool isProgram(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (!program.contains(u'/'))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry() : XdgAutostartEntry(defaultFilePath())
{
}

XdgAutostartEntry::XdgAutostartEntry(QString filePath) : filePath_(std::move(filePath))
{
}

QString XdgAutostartEntry::defaultFilePath()
{
    // A relative or empty value is to be ignored, as the base directory rules say.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart/") + QStringLiteral(QUELLPAD_APP_ID) +
           QStringLiteral(".desktop");
}

QString XdgAutostartEntry::runningProgram()
{
    // Inside an AppImage the executable lives in a mount that is gone after
    // logout; the image file itself is what must be started.
    return RunningCopy::find().program;
}

QString XdgAutostartEntry::execCommand(const QString &program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");

    bool needsQuotes = false;
    QString quoted;
    for (const QChar c : program) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (escapedInQuotes.contains(c))
            quoted += u'\\';
        // A lone percent sign would start a field code.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return needsQuotes ? u'"' + quoted + u'"' : quoted;
}

QString XdgAutostartEntry::programOfExec(const QString &exec)
{
    QString program;
    qsizetype i = 0;
    while (i < exec.size() && (exec[i] == u' ' || exec[i] == u'\t'))
        ++i;
    const bool quoted = i < exec.size() && exec[i] == u'"';
    if (quoted)
        ++i;
    for (; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == u'"')
            return program;
        if (!quoted && (c == u' ' || c == u'\t'))
            break;
        // Inside quotes a backslash takes the next character as it is.
        if (quoted && c == u'\\' && i + 1 < exec.size())
            program += exec[++i];
        else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
            program += exec[++i];
        else
            program += c;
    }
    // A quote that never closes leaves no program.
    return quoted ? QString() : program;
}

LoginItem::Status XdgAutostartEntry::status()
{
    QFile file(filePath_);
    if (!QFileInfo(filePath_).isFile() || !file.open(QIODevice::ReadOnly))
        return NotRegistered;
    const auto entry = DesktopEntryFile::parse(file.readAll());
    const QString group = DesktopEntryFile::mainGroup();
    // Without its main group the session does not take the file for an entry.
    if (!entry.hasGroup(group) || entry.booleanValue(group, hiddenKey, false) ||
        !entry.booleanValue(group, gnomeEnabledKey, true))
        return NotRegistered;
    // The session skips an entry whose TryExec or Exec program is missing.
    const QString tryExec = entry.value(group, tryExecKey);
    if (!tryExec.isEmpty() && !isProgram(tryExec))
        return NotRegistered;
    if (!isProgram(programOfExec(entry.value(group, execKey))))
        return NotRegistered;
    return Enabled;
}

std::optional<PlatformError> XdgAutostartEntry::registerItem()
{
    // An entry the user switched off in the desktop's settings is switched on
    // again in place, so their own lines survive.
    DesktopEntryFile entry;
    if (QFileInfo::exists(filePath_)) {
        QFile existing(filePath_);
        if (!existing.open(QIODevice::ReadOnly))
            return fileError(filePath_, existing);
        entry = DesktopEntryFile::parse(existing.readAll());
    }

    const QString group = DesktopEntryFile::mainGroup();
    auto setDefault = [&](const QString &key, const QString &value) {
        if (!entry.contains(group, key))
            entry.setValue(group, key, value);
    };
    entry.setValue(group, QStringLiteral("Type"), QStringLiteral("Application"));
    setDefault(QStringLiteral("Name"), QStringLiteral(QUELLPAD_DISPLAY_NAME));
    // Always this program: an older entry may name a copy that has since moved.
    const QString program = runningProgram();
    entry.setValue(group, execKey, execCommand(program));
    // Should this copy go, the session skips the entry instead of failing to start it.
    entry.setValue(group, tryExecKey, program);
    setDefault(QStringLiteral("Icon"), QStringLiteral(QUELLPAD_APP_ID));
    setDefault(QStringLiteral("NoDisplay"), QStringLiteral("false"));
    if (entry.contains(group, hiddenKey))
        entry.setValue(group, hiddenKey, QStringLiteral("false"));
    entry.setValue(group, gnomeEnabledKey, QStringLiteral("true"));

    const QString folder = QFileInfo(filePath_).absolutePath();
    std::error_code folderError;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), folderError);
    if (folderError)
        return fileError(folder, folderError);

    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(filePath_, file);
    const QByteArray text = entry.toText();
    if (file.write(text) != text.size() || !file.commit())
        return fileError(filePath_, file);
    return std::nullopt;
}

std::optional<PlatformError> XdgAutostartEntry::unregisterItem()
{
    if (::unlink(QFile::encodeName(filePath_).constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    return fileError(filePath_, std::error_code(errno, std::system_category()));
}

} // namespace platform
