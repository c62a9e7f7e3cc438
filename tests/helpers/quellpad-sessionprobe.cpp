// quellpad-sessionprobe: makes one LinuxSessionEvents in a process of its
// own, so the bus addresses its environment names are the ones the D-Bus
// library reads (it reads them once per process). Sets itself up (observers
// on every notification, the delay lock asked for, cleared and asked for
// again, one screen change), prints "ready", then answers "counts" with the
// number of deliveries of each notification, comma-separated in the enum's
// order. Ends at the end of its input.

#include "platform/desktop.h"
#include "platform/linux/desktop/SessionEventRecorder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    auto events = platform::createSessionEvents();
    SessionEventRecorder recorder;
    recorder.attach(*events);
    events->setDelaysSleep(true);
    events->setDelaysSleep(false);
    events->setDelaysSleep(true);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        Q_EMIT screen->geometryChanged(screen->geometry());

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            QStringList counts;
            for (int i = 0; i < SessionEventRecorder::notificationCount; ++i)
                counts << QString::number(recorder.count(static_cast<platform::SessionNotification>(i)));
            const QByteArray answer = line == "counts" ? counts.join(QLatin1Char(',')).toUtf8() : "error";
            std::fputs((answer + '\n').constData(), stdout);
            std::fflush(stdout);
        }
    });
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const int status = app.exec();
    events.reset();
    return status;
}
