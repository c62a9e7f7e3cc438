#pragma once

// Files and processes: where the program runs from, the user's folders, the
// Trash, copying, and starting programs.

#include "platform/error.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// The running program as the one item a user can move: an application
// bundle on macOS; on Linux the AppImage file, or the unpacked bundle folder
// that holds the executable beside its desktop file.
struct Bundle {
    // Where the user put it: a system that runs a downloaded bundle from a
    // copy of its own (macOS App Translocation) gives the original here.
    QString path;
    // Put in place by a package manager or an install rule (on Linux a bare
    // executable in /usr, /usr/local or ~/.local): it is never moved.
    bool systemInstall = false;
};

// The shell words of the relaunch command that stand around a quoted path:
// open + " " + path starts a bundle's program detached from the caller and
// returns at once; detach + " " + path + " " + detachQuiet detaches a
// mounted volume and prints nothing.
struct ShellTools {
    QString open;
    QString detach;
    QString detachQuiet;
};

class Files {
public:
    virtual ~Files() = default;

    virtual Bundle bundle() = 0;
    // The program inside a bundle at this path: what is started to run it.
    virtual QString executableInBundle(const QString &bundlePath) = 0;

    // Absolute paths without a trailing slash. The download folder is the
    // user's (XDG user dirs on Linux); the applications folder is where this
    // user's applications live (~/Applications on Linux), possibly missing.
    virtual QString downloadsPath() = 0;
    virtual QString applicationsPath() = 0;
    // Where removable volumes are mounted, each ending in "/".
    virtual QStringList volumeRoots() = 0;

    // True when anything is at the path, a dangling symbolic link included.
    virtual bool exists(const QString &path) = 0;
    // Each of these gives no value on success, else the error with the
    // system's text.
    // Creates the folder and its parents; an existing folder is success.
    virtual std::optional<PlatformError> makeDirectory(const QString &path) = 0;
    // Moves the item to the user's Trash; it is never deleted.
    virtual std::optional<PlatformError> trash(const QString &path) = 0;
    // Copies the item, folders recursively, keeping permissions and symbolic
    // links. Fails when anything is at the destination; after a failure
    // nothing of the copy is left behind.
    virtual std::optional<PlatformError> copy(const QString &from, const QString &to) = 0;

    // Starts the program detached from this process (not waited for, output
    // not captured); false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    virtual ShellTools shellTools() = 0;
};

std::unique_ptr<Files> createFiles();

} // namespace platform
