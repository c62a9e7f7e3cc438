#pragma once

// A user's desktop for the tests that go through the browser and back:
// xdg-open in its generic mode, the stand-in browser for web pages and the
// real quellpad program (this build's) for quellpad:// links, registered in
// the test's private data home.

#include "platform/linux/web/StandInBrowser.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>

// Only the browser: quellpad:// links go to whoever registers for them.
// Empty when it is registered, else what went wrong.
inline QString registerStandInBrowser()
{
    leaveTheDesktopEnvironment();
    const QString applications = applicationsFolder();
    if (!QDir().mkpath(applications) ||
        !writeFile(applications + QStringLiteral("/standin-browser.desktop"), standInBrowserEntry()))
        return QStringLiteral("cannot write the stand-in browser's entry");
    return runTool(QStringLiteral("xdg-mime"),
                   {QStringLiteral("default"), QStringLiteral("standin-browser.desktop"),
                    QStringLiteral("x-scheme-handler/http")});
}

// Empty when everything is registered, else what went wrong.
inline QString registerStandInDesktop()
{
    if (const QString problem = registerStandInBrowser(); !problem.isEmpty())
        return problem;
    const QString binary = qEnvironmentVariable("QUELLPAD_BINARY_DIR");
    const QString source = qEnvironmentVariable("QUELLPAD_SOURCE_DIR");
    const QString applications = applicationsFolder();
    QFile desktopTemplate(source + QStringLiteral("/resources/" QUELLPAD_APP_ID ".desktop.in"));
    if (!desktopTemplate.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the desktop entry template");
    QByteArray desktop = desktopTemplate.readAll();
    desktop.replace("@QUELLPAD_EXEC@", QFile::encodeName(binary + "/src/main/shell/quellpad"));
    desktop.replace("@QUELLPAD_DISPLAY_NAME@", QUELLPAD_DISPLAY_NAME);
    if (!writeFile(applications + QStringLiteral("/" QUELLPAD_APP_ID ".desktop"), desktop))
        return QStringLiteral("cannot write Quellpad's entry");
    return runTool(QStringLiteral("xdg-mime"),
                   QStringList{"default", QUELLPAD_APP_ID ".desktop", "x-scheme-handler/quellpad"});
}
