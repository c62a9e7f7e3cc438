#include "platform/linux/web/HandoffLocation.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isPrivateDirectory(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 07777) == 0700;
}

} // namespace

std::optional<HandoffLocation> HandoffLocation::find(bool create)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith('/'))
        return std::nullopt;
    struct stat info {};
    if (::stat(runtime.constData(), &info) != 0 || !isPrivateDirectory(info))
        return std::nullopt;

    const QByteArray directory = runtime + "/quellpad";
    // lstat: our own directory must be a real one, never a link placed there.
    if (::lstat(directory.constData(), &info) != 0) {
        if (errno != ENOENT || !create || ::mkdir(directory.constData(), 0700) != 0)
            return std::nullopt;
        if (::lstat(directory.constData(), &info) != 0)
            return std::nullopt;
    }
    // Inside a private runtime directory nobody else can have put anything,
    // so a directory of ours with a looser mode is simply tightened.
    if (create && S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 07777) != 0700) {
        if (::chmod(directory.constData(), 0700) != 0 || ::lstat(directory.constData(), &info) != 0)
            return std::nullopt;
    }
    if (!isPrivateDirectory(info))
        return std::nullopt;

    const QString path = QFile::decodeName(directory);
    return HandoffLocation{path, path + QStringLiteral("/handoff"), path + QStringLiteral("/handoff.lock")};
}

} // namespace platform
