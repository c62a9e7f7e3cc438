#include "platform/linux/files/LinuxFiles.h"

#include "platform/linux/files/ResolvedPath.h"
#include "platform/linux/files/RunningCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <utility>

namespace platform {

namespace {

// The program inside an unpacked bundle folder, beside the desktop file.
const QString bundleExecutable = QStringLiteral("quellpad");

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using FilePtr = std::unique_ptr<GFile, ObjectUnref>;
using EnumeratorPtr = std::unique_ptr<GFileEnumerator, ObjectUnref>;

FilePtr fileFor(const QString &path)
{
    return FilePtr(g_file_new_for_path(QFile::encodeName(path).constData()));
}

PlatformError takeError(GError *error)
{
    PlatformError result{QString::fromUtf8(g_quark_to_string(error->domain)), error->code,
                         QString::fromUtf8(error->message)};
    g_error_free(error);
    return result;
}

std::optional<PlatformError> copyItem(GFile *from, GFile *to)
{
    // Without following links a link is copied as a link, and the default
    // attribute set that comes along includes the permission bits.
    const auto flags = G_FILE_COPY_NOFOLLOW_SYMLINKS;
    GError *error = nullptr;
    if (g_file_query_file_type(from, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) != G_FILE_TYPE_DIRECTORY) {
        if (!g_file_copy(from, to, flags, nullptr, nullptr, nullptr, &error))
            return takeError(error);
        return std::nullopt;
    }

    if (!g_file_make_directory(to, nullptr, &error))
        return takeError(error);
    EnumeratorPtr children(g_file_enumerate_children(from, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
    if (!children)
        return takeError(error);
    for (;;) {
        GFileInfo *info = nullptr;
        GFile *child = nullptr;
        if (!g_file_enumerator_iterate(children.get(), &info, &child, nullptr, &error))
            return takeError(error);
        if (!info)
            break;
        FilePtr target(g_file_get_child(to, g_file_info_get_name(info)));
        if (auto failure = copyItem(child, target.get()))
            return failure;
    }
    // Last, so a read-only folder still takes its contents first.
    if (!g_file_copy_attributes(from, to, flags, nullptr, &error))
        return takeError(error);
    return std::nullopt;
}

} // namespace

LinuxFiles::LinuxFiles(QString executablePath) : executablePath_(std::move(executablePath))
{
}

Bundle LinuxFiles::bundle()
{
    const RunningCopy copy = RunningCopy::find(executablePath_);
    return {copy.bundle, copy.kind == RunningCopy::Kind::SystemInstall};
}

QString LinuxFiles::executableInBundle(const QString &bundlePath)
{
    return QFileInfo(bundlePath).isDir() ? bundlePath + u'/' + bundleExecutable : bundlePath;
}

QString LinuxFiles::downloadsPath()
{
    return resolvedPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString LinuxFiles::applicationsPath()
{
    return RunningCopy::applicationsFolder();
}

QStringList LinuxFiles::volumeRoots()
{
    // udisks mounts under /media/<user> (Debian, Ubuntu) or /run/media/<user>.
    return {QStringLiteral("/media/"), QStringLiteral("/run/media/")};
}

bool LinuxFiles::exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::optional<PlatformError> LinuxFiles::makeDirectory(const QString &path)
{
    const FilePtr folder = fileFor(path);
    GError *error = nullptr;
    if (g_file_make_directory_with_parents(folder.get(), nullptr, &error))
        return std::nullopt;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS) &&
        g_file_query_file_type(folder.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
        g_error_free(error);
        return std::nullopt;
    }
    return takeError(error);
}

std::optional<PlatformError> LinuxFiles::trash(const QString &path)
{
    GError *error = nullptr;
    if (!g_file_trash(fileFor(path).get(), nullptr, &error))
        return takeError(error);
    return std::nullopt;
}

std::optional<PlatformError> LinuxFiles::copy(const QString &from, const QString &to)
{
    const bool occupied = exists(to);
    auto failure = copyItem(fileFor(from).get(), fileFor(to).get());
    if (failure && !occupied && exists(to)) {
        // A half-made copy looks like a program but would not run: take it
        // away again. Only what this copy created is removed.
        const QFileInfo made(to);
        if (made.isDir() && !made.isSymLink())
            QDir(to).removeRecursively();
        else
            QFile::remove(to);
    }
    return failure;
}

bool LinuxFiles::startDetached(const QString &program, const QStringList &arguments)
{
    // A detached program outlives us: our working folder, perhaps on the
    // stick we were started from, must not stay busy with it, or the stick
    // could not be unmounted. "/" is always there and never unmounted.
    return QProcess::startDetached(program, arguments, QStringLiteral("/"));
}

ShellTools LinuxFiles::shellTools()
{
    // setsid -f forks, so it returns at once and the program runs in a
    // session of its own; gio unmounts through udisks as the file manager does.
    return {QStringLiteral("/usr/bin/setsid -f"), QStringLiteral("/usr/bin/gio mount --unmount"),
            QStringLiteral(">/dev/null 2>&1")};
}

} // namespace platform
