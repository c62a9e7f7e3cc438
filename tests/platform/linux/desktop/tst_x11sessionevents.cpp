// The parts of LinuxSessionEvents that need no bus: the X server's screen
// saver under Xvfb, and Qt's screens.

#include "SessionEventRecorder.h"
#include "platform/desktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

using platform::SessionNotification;

class TestX11SessionEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenSaverStartIsScreensDidSleep()
    {
        auto events = platform::createSessionEvents();
        SessionEventRecorder recorder;
        recorder.attach(*events);

        QCOMPARE(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")}),
                 0);
        QTRY_COMPARE(recorder.count(SessionNotification::ScreensDidSleep), 1);
        QCOMPARE(recorder.total(), 1);

        // The saver ending is no new notification; its next start is.
        QCOMPARE(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")}),
                 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")}),
                 0);
        QTRY_COMPARE(recorder.count(SessionNotification::ScreensDidSleep), 2);
        QCOMPARE(recorder.total(), 2);
        QCOMPARE(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")}),
                 0);
    }

    // Xvfb cannot add, remove or resize its screen, so Qt's own signals are
    // raised here as Qt raises them for a reconfiguration: several at once,
    // which reach the observers as one change.
    void screenChangesAreOneScreenParametersChange()
    {
        auto events = platform::createSessionEvents();
        SessionEventRecorder recorder;
        recorder.attach(*events);
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);

        Q_EMIT screen->geometryChanged(screen->geometry());
        QTRY_COMPARE(recorder.count(SessionNotification::ScreenParametersChanged), 1);

        Q_EMIT qGuiApp->screenAdded(screen);
        Q_EMIT screen->geometryChanged(screen->geometry());
        Q_EMIT qGuiApp->screenRemoved(screen);
        QTRY_COMPARE(recorder.count(SessionNotification::ScreenParametersChanged), 2);
        QCoreApplication::processEvents();
        QCOMPARE(recorder.count(SessionNotification::ScreenParametersChanged), 2);
        QCOMPARE(recorder.total(), 2);
    }
};

QTEST_MAIN(TestX11SessionEvents)
#include "tst_x11sessionevents.moc"
