#pragma once

// A copy of the program that no package installed (an unpacked folder, an
// AppImage, a copy moved into ~/Applications) makes itself this user's
// handler of quellpad:// links, as self-integrating Linux applications do: a
// desktop file of its own in $XDG_DATA_HOME/applications that starts it by
// its absolute path, then the desktop's database and default handler
// brought up to date. A copy in ~/Applications is there to stay, so its
// entry is also its menu entry, with its icon; any other copy's is hidden
// from menus, for it may be gone tomorrow. The file is written only when it
// would change, which happens when the copy moves, so a handler the user
// chose since stays chosen until then. A system install has its desktop
// file from the package.

#include "platform/linux/files/RunningCopy.h"

#include <QByteArray>
#include <QString>

namespace platform {

class CallbackHandlerEntry {
public:
    enum class Outcome {
        NotNeeded, // a system install: its package registers it
        Unchanged, // the entry already starts this copy
        Written,   // written, and made the default handler
        Failed,    // the entry could not be written; nothing changed
    };

    // The entry at the place the environment names now.
    CallbackHandlerEntry();
    explicit CallbackHandlerEntry(QString filePath);

    // $XDG_DATA_HOME (else ~/.local/share) + "/applications/<app id>.handler.desktop":
    // a name of its own, so it never hides an installed copy's menu entry.
    static QString defaultFilePath();
    const QString &filePath() const { return filePath_; }

    Outcome update(const RunningCopy &copy);

    // The entry a copy gets.
    static QByteArray entryFor(const RunningCopy &copy);

private:
    QString filePath_;
};

} // namespace platform
