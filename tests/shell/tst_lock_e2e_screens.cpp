// Shades on a display with several monitors (RandR monitors on one X
// screen, which Qt shows as separate screens): one shade per screen, each
// covering its screen, rebuilt when a monitor comes or goes while cleaning.

#include "support/ChildProcess.h"
#include "support/LockHarness.h"
#include "support/XTypist.h"

#include <QProcess>
#include <QScreen>

using xpeer::XPeer;
using xpeer::XTypist;

namespace {

bool xrandr(const QStringList &arguments)
{
    return runProgram(QStringLiteral("xrandr"), arguments).exitCode == 0;
}

// The geometry reads width/mm x height/mm + x + y, so "640/169x800/211+640+0" is 640 by 800 pixels
// with its left edge at x = 640. With the default output "none" the monitor is only a rectangle,
// tied to no output.
bool setMonitor(const QString &name, const QString &geometry, const QString &output = QStringLiteral("none"))
{
    return xrandr({QStringLiteral("--setmonitor"), name, geometry, output});
}

QList<QRect> screenRects()
{
    QList<QRect> rects;
    for (QScreen *screen : QGuiApplication::screens())
        rects.append(screen->geometry());
    return rects;
}

} // namespace

// One harness serves all the tests, so each starts from the two monitors that init() sets up and
// ends idle through cleanup().
class LockScreensE2E : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LockHarness> lock;
    XPeer peer;
    XTypist typist;

    // Exactly one visible shade per screen, each with its screen's rectangle,
    // and the delegate lists exactly those.
    bool oneShadePerScreen() const
    {
        // A copy that is used up as shades match. Two shades both at (0, 0, 640, 800) fail: the
        // first removes that rectangle and the second finds none left.
        QList<QRect> wanted = screenRects();
        const QList<ShadeView *> visible = LockHarness::visibleShades();
        if (visible.size() != wanted.size() || lock->delegate->shadeWindows().size() != wanted.size())
            return false;
        for (QWidget *shade : lock->delegate->shadeWindows())
            if (!visible.contains(shade) || !wanted.removeOne(shade->geometry()))
                return false;
        return wanted.isEmpty() && lock->shadesOnServer(peer);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(peer.isUsable() && typist.isUsable(), "no X server with XKB and XTEST");
        lock = std::make_unique<LockHarness>();
    }
    // Two side-by-side monitors on the 1280×800 screen.
    void init()
    {
        // Results are ignored on purpose, as deleting a monitor that isn't there fails, and which
        // ones exist depends on the test before.
        for (const char *name : {"T", "R", "L"})
            xrandr({QStringLiteral("--delmonitor"), QLatin1String(name)});
        // L claims the real output, so the server stops listing its automatic monitor for that
        // output beside L and R.
        QVERIFY(
            setMonitor(QStringLiteral("L"), QStringLiteral("640/169x800/211+0+0"), QStringLiteral("screen")));
        QVERIFY(setMonitor(QStringLiteral("R"), QStringLiteral("640/169x800/211+640+0")));
        QTRY_COMPARE(screenRects(), (QList<QRect>{QRect(0, 0, 640, 800), QRect(640, 0, 640, 800)}));
    }
    void cleanup()
    {
        // Also runs after a failed check, so that the next test doesn't start with cleaning still
        // on.
        lock->delegate->stop();
        QTRY_VERIFY(LockHarness::visibleShades().isEmpty());
    }
    void cleanupTestCase() { lock.reset(); }

    void twoMonitorsGetTwoShades()
    {
        lock->delegate->start();
        QVERIFY(eventTap);
        QTRY_VERIFY(oneShadePerScreen());
        QCOMPARE(lock->delegate->shadeWindows().size(), 2);

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
    }

    void monitorChangeWhileCleaning_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<int>("screens");
        QTest::newRow("one removed") << QStringList{QStringLiteral("--delmonitor"), QStringLiteral("R")} << 1;
        // T spans y 600 to 800 across the full width, overlapping the lower quarter of both L and
        // R, which stay as they are: three screens.
        QTest::newRow("one added") << QStringList{QStringLiteral("--setmonitor"), QStringLiteral("T"),
                                                  QStringLiteral("1280/338x200/53+0+600"),
                                                  QStringLiteral("none")}
                                   << 3;
    }
    void monitorChangeWhileCleaning()
    {
        QFETCH(QStringList, change);
        QFETCH(int, screens);
        lock->delegate->start();
        QVERIFY(eventTap);
        QTRY_VERIFY(oneShadePerScreen());
        // Guarded pointers, since the old shades may be deleted during the rebuild; a null one
        // counts as gone.
        const QList<QPointer<QWidget>> before(lock->delegate->shadeWindows().cbegin(),
                                              lock->delegate->shadeWindows().cend());

        QVERIFY(xrandr(change));
        // Must come before the shade check: until Qt notices the change, the old shades still
        // match the old screen list and the check would pass at once.
        QTRY_COMPARE(QGuiApplication::screens().size(), screens);
        QTRY_VERIFY(oneShadePerScreen());
        // The shades are built anew; the old ones are gone from the screen.
        for (const QPointer<QWidget> &old : before)
            QVERIFY(!old || !old->isVisible());
        QVERIFY(eventTap);

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
    }

    // While idle, a monitor change builds nothing.
    void monitorChangeWhileIdle()
    {
        QVERIFY(xrandr({QStringLiteral("--delmonitor"), QStringLiteral("R")}));
        QTRY_COMPARE(QGuiApplication::screens().size(), 1);
        // Absence can't be polled for, as it holds from the start; the pause gives a wrongly built
        // shade time to appear.
        QTest::qWait(100);
        QVERIFY(LockHarness::visibleShades().isEmpty());
        QVERIFY(lock->delegate->shadeWindows().isEmpty());
    }
};

QTEST_MAIN(LockScreensE2E)
#include "tst_lock_e2e_screens.moc"
