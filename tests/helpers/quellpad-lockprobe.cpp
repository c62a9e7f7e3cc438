// quellpad-lockprobe: Quellpad's real lock in a process of its own, for the
// tests that kill it and for the benchmark that measures its CPU time.
//
//   quellpad-lockprobe [--idle]
//
// Builds the application as the program does (the real backend, the
// delegate, SIGTERM/SIGINT running stop), prints "ready", then starts
// cleaning at once unless --idle is given. Commands on stdin, one a line:
//   start   starts cleaning; answers "locked" or "failed" (after "alert"
//           and the alert's informative text, when one was shown: the probe
//           dismisses it)
//   state   answers "locked" while cleaning runs, else "idle"
//   platform  answers the window system Qt draws through ("xcb", "wayland")
//   quit    stops cleaning and exits
// Output is line-buffered on stdout.

#include "main/ApplicationIdentity.h"
#include "main/shell/AppDelegate.h"
#include "main/shell/PlatformServices.h"
#include "main/shell/TerminationSignals.h"
#include "platform/display.h"
#include "support/SignedInStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void startCleaning(AppDelegate &delegate)
{
    // An alert that says why no lock was taken is answered as a user would,
    // from inside its own loop.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            say("alert");
            say(qPrintable(box->informativeText()));
            box->accept();
        }
    });
    dismiss.start(20);
    delegate.start();
    say(eventTap ? "locked" : "failed");
}

} // namespace

int main(int argc, char *argv[])
{
    platform::prepareToolkitConnection();
    QApplication application(argc, argv);
    platform::toolkitConnected();
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    const bool idle = application.arguments().contains(QStringLiteral("--idle"));

    PlatformBackend backend;
    SignedInStore secrets;
    PlatformServices services = backend.services();
    services.secretStore = &secrets;
    AppDelegate delegate(services);
    TerminationSignals terminationSignals([&delegate] {
        delegate.stop();
        QCoreApplication::quit();
    });
    delegate.applicationDidFinishLaunching();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &delegate, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "start") {
                startCleaning(delegate);
            } else if (command == "state") {
                say(eventTap ? "locked" : "idle");
            } else if (command == "platform") {
                say(qPrintable(QGuiApplication::platformName()));
            } else if (command == "quit") {
                delegate.stop();
                QCoreApplication::quit();
            }
        }
    });

    say("ready");
    if (!idle)
        QMetaObject::invokeMethod(
            &delegate, [&delegate] { startCleaning(delegate); }, Qt::QueuedConnection);
    return application.exec();
}
