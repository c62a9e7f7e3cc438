#include "platform/linux/files/LinuxFiles.h"

#include "platform/linux/OnDemandLibrary.h"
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

// GIO's calls, from the library loaded when a file is first moved, copied
// or trashed; null when it cannot be loaded.
struct Gio {
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_io_error_quark) errorDomain = nullptr;
    decltype(&g_file_new_for_path) fileForPath = nullptr;
    decltype(&g_file_get_child) child = nullptr;
    decltype(&g_file_query_file_type) fileType = nullptr;
    decltype(&g_file_copy) copy = nullptr;
    decltype(&g_file_copy_attributes) copyAttributes = nullptr;
    decltype(&g_file_make_directory) makeDirectory = nullptr;
    decltype(&g_file_make_directory_with_parents) makeDirectoryWithParents = nullptr;
    decltype(&g_file_enumerate_children) enumerateChildren = nullptr;
    decltype(&g_file_enumerator_iterate) nextChild = nullptr;
    decltype(&g_file_info_get_name) infoName = nullptr;
    decltype(&g_file_trash) trash = nullptr;

    static const Gio *get()
    {
        return OnDemandLibrary::calls<Gio>(
            "gio-2.0", 0,
            [](OnDemandLibrary &library, Gio &calls) {
                // g_object_unref is GObject's, found through GIO, which needs it.
                return library.resolve("g_object_unref", calls.unref) &&
                       library.resolve("g_io_error_quark", calls.errorDomain) &&
                       library.resolve("g_file_new_for_path", calls.fileForPath) &&
                       library.resolve("g_file_get_child", calls.child) &&
                       library.resolve("g_file_query_file_type", calls.fileType) &&
                       library.resolve("g_file_copy", calls.copy) &&
                       library.resolve("g_file_copy_attributes", calls.copyAttributes) &&
                       library.resolve("g_file_make_directory", calls.makeDirectory) &&
                       library.resolve("g_file_make_directory_with_parents",
                                       calls.makeDirectoryWithParents) &&
                       library.resolve("g_file_enumerate_children", calls.enumerateChildren) &&
                       library.resolve("g_file_enumerator_iterate", calls.nextChild) &&
                       library.resolve("g_file_info_get_name", calls.infoName) &&
                       library.resolve("g_file_trash", calls.trash);
            });
    }
};

PlatformError gioMissing()
{
    return {QStringLiteral("quellpad-files"), 1,
            QStringLiteral("The system's file library (GIO, libgio-2.0) could not be loaded.")};
}

struct ObjectUnref {
    const Gio *gio;
    void operator()(gpointer object) const { gio->unref(object); }
};
using FilePtr = std::unique_ptr<GFile, ObjectUnref>;
using EnumeratorPtr = std::unique_ptr<GFileEnumerator, ObjectUnref>;

FilePtr fileFor(const Gio &gio, const QString &path)
{
    return FilePtr(gio.fileForPath(QFile::encodeName(path).constData()), ObjectUnref{&gio});
}

PlatformError takeError(GError *error)
{
    PlatformError result{QString::fromUtf8(g_quark_to_string(error->domain)), error->code,
                         QString::fromUtf8(error->message)};
    g_error_free(error);
    return result;
}

std::optional<PlatformError> copyItem(const Gio &gio, GFile *from, GFile *to)
{
    // Without following links a link is copied as a link, and the default
    // attribute set that comes along includes the permission bits.
    const auto flags = G_FILE_COPY_NOFOLLOW_SYMLINKS;
    GError *error = nullptr;
    if (gio.fileType(from, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) != G_FILE_TYPE_DIRECTORY) {
        if (!gio.copy(from, to, flags, nullptr, nullptr, nullptr, &error))
            return takeError(error);
        return std::nullopt;
    }

    if (!gio.makeDirectory(to, nullptr, &error))
        return takeError(error);
    EnumeratorPtr children(gio.enumerateChildren(from, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error),
                           ObjectUnref{&gio});
    if (!children)
        return takeError(error);
    for (;;) {
        GFileInfo *info = nullptr;
        GFile *child = nullptr;
        if (!gio.nextChild(children.get(), &info, &child, nullptr, &error))
            return takeError(error);
        if (!info)
            break;
        FilePtr target(gio.child(to, gio.infoName(info)), ObjectUnref{&gio});
        if (auto failure = copyItem(gio, child, target.get()))
            return failure;
    }
    // Last, so a read-only folder still takes its contents first.
    if (!gio.copyAttributes(from, to, flags, nullptr, &error))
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

std::optional<QString> LinuxFiles::originalOfTranslocated(const QString &)
{
    return std::nullopt;
}

QString LinuxFiles::downloadsPath()
{
    return resolvedPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString LinuxFiles::applicationsPath()
{
    return resolvedPath(QDir::homePath()) + QStringLiteral("/Applications");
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
    const Gio *gio = Gio::get();
    if (!gio)
        return gioMissing();
    const FilePtr folder = fileFor(*gio, path);
    GError *error = nullptr;
    if (gio->makeDirectoryWithParents(folder.get(), nullptr, &error))
        return std::nullopt;
    if (g_error_matches(error, gio->errorDomain(), G_IO_ERROR_EXISTS) &&
        gio->fileType(folder.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
        g_error_free(error);
        return std::nullopt;
    }
    return takeError(error);
}

std::optional<PlatformError> LinuxFiles::trash(const QString &path)
{
    const Gio *gio = Gio::get();
    if (!gio)
        return gioMissing();
    GError *error = nullptr;
    if (!gio->trash(fileFor(*gio, path).get(), nullptr, &error))
        return takeError(error);
    return std::nullopt;
}

std::optional<PlatformError> LinuxFiles::copy(const QString &from, const QString &to)
{
    const Gio *gio = Gio::get();
    if (!gio)
        return gioMissing();
    const bool occupied = exists(to);
    auto failure = copyItem(*gio, fileFor(*gio, from).get(), fileFor(*gio, to).get());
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
