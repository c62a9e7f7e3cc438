#pragma once

// Which copy of the program is running, decided in one place for everything
// that must name it: the installer (what it offers to move), Open at Login
// (what the session starts) and the callback handler (what the browser
// starts).

#include <QString>

namespace platform {

struct RunningCopy {
    enum class Kind {
        AppImage,      // an AppImage file, whose runtime mounted this program
        BundleFolder,  // an unpacked folder: the program beside its desktop file
        SystemInstall, // a bare executable put in place by a package or an install rule
    };

    Kind kind = Kind::SystemInstall;
    // The item a user moves: the AppImage file, the bundle folder, or the executable.
    QString bundle;
    // What is started to run this copy: the AppImage file, or the executable.
    QString program;

    // The copy around this executable; empty means this process's own.
    // $APPIMAGE counts only for a program inside $APPDIR: an AppImage's
    // runtime sets both, and every program started from it inherits them.
    static RunningCopy find(const QString &executable = {});

    // Where this user's applications live, ~/Applications with links
    // resolved, so it compares with the paths above; it may be missing.
    static QString applicationsFolder();
    // True for a copy the user put there, where it stays: it belongs in
    // the menu.
    bool isInApplicationsFolder() const;
};

} // namespace platform
