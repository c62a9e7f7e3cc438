#pragma once

// The desktop the sign-in tests run on: xdg-open in its generic mode, the
// stand-in browser (tests/helpers/quellpad-standinbrowser.sh) for web pages,
// and Quellpad's own desktop entry for quellpad:// links, all in the test's
// private data home.

#include "support/FileContents.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Without a desktop environment xdg-open asks xdg-mime for each scheme's
// handler, so what the test registers is what opens.
inline void leaveTheDesktopEnvironment()
{
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "XDG_SESSION_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(name);
}

inline QString applicationsFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
}

inline QByteArray standInBrowserEntry()
{
    return "[Desktop Entry]\nType=Application\nName=Stand-in Browser\nExec=" +
           QFile::encodeName(qEnvironmentVariable("QUELLPAD_SOURCE_DIR") +
                             QStringLiteral("/tests/helpers/quellpad-standinbrowser.sh")) +
           " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
}
