#include "main/ApplicationIdentity.h"
#include "main/guide/ApplicationIcon.h"
#include "main/guide/Brand.h"
#include "main/shell/AppDelegate.h"
#include "main/shell/PlatformServices.h"
#include "main/shell/TerminationSignals.h"
#include "platform/display.h"
#include "platform/web.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The browser's redirect to quellpad://… starts a second copy only to hand
    // the address to the running one; any other second start asks the running
    // one to open its guide. Nothing else on the command line is read.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    switch (platform::deliverCallbackToRunningInstance(arguments)) {
    case platform::InstanceRole::Running:
        break;
    case platform::InstanceRole::CallbackHandedOn:
        return 0;
    case platform::InstanceRole::AlreadyRunning:
        std::fputs("Quellpad is already running.\n", stderr);
        return 0;
    }

    // Without its display Qt could only abort: say what is missing instead.
    const QString noDisplay = platform::displayUnreachableReason();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }

    platform::prepareToolkitConnection();
    QApplication application(argc, argv);
    platform::toolkitConnected();
    setApplicationIdentity();
    QApplication::setApplicationDisplayName(QStringLiteral("Quellpad"));
    QApplication::setDesktopFileName(QStringLiteral(QUELLPAD_APP_ID));
    QApplication::setWindowIcon(applicationIcon());
    // The status item is the only permanent surface: closing the guide or an
    // alert must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    PlatformBackend backend;
    Brand::setAppearance(backend.appearance());
    AppDelegate delegate(backend.services());

    // A logout ends the session with SIGTERM: give input back first.
    TerminationSignals terminationSignals([&delegate] {
        delegate.stop();
        QCoreApplication::quit();
    });

    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
