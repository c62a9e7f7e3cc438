// A new user's first run, with nothing faked: the real quellpad binary on an
// X server with a real window manager (openbox) and a stand-in panel, a real
// keyring, the stand-in account service and the stand-in browser. The guide
// opens by itself; Return creates the account in the browser; while the
// browser has the focus the redirect comes back, the guide comes to the
// front at its done step, and Return there starts cleaning, which "kelp"
// ends. A later launch whose stored token the service refuses signs out and
// opens the guide again.

#include "support/ClientWindows.h"
#include "support/DesktopSession.h"
#include "support/StandInDesktop.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QSettings>
#include <QTest>

using namespace xpeer;

namespace {

constexpr std::uint32_t returnKey = 0xff0d;

} // namespace

class FirstRunEndToEndTest : public QObject {
    Q_OBJECT

private:
    DesktopSession session;

private Q_SLOTS:
    void initTestCase()
    {
        const QString started =
            session.start({QStringLiteral("--auto-approve"), QStringLiteral("ann@example.com:Ann")});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString problem = registerStandInDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The person takes a second on the sign-in page.
        qputenv("STANDIN_BROWSER_DELAY", "1");

        QVERIFY(session.startWindowManager());
    }

    void firstRunSignsInAndCleans()
    {
        QVERIFY(!session.accounts().storedToken());
        QVERIFY(session.startProgramWithoutWaiting());
        QTRY_VERIFY_WITH_TIMEOUT(session.guide() != XCB_NONE, 60000);
        const xcb_window_t window = session.guide();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 20000);

        // Return is "Create free account"; the browser opens the page, and
        // the person's browser window takes the focus meanwhile.
        XTypist typist;
        QVERIFY(typist.isUsable());
        typist.key(returnKey);
        typist.flush();
        XWitness browser(QRect(500, 100, 300, 200));
        QVERIFY(browser.isUsable());
        // The window manager frames and maps it; a click on it then makes
        // it the active window, as a person's click on their browser does.
        QTRY_VERIFY_WITH_TIMEOUT(browser.isViewable(browser.window()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QPoint inside = onScreen(browser, browser.window(), QPoint(20, 20));
                typist.moveTo(inside.x(), inside.y());
                typist.click();
                typist.flush();
                return activeWindow() != window && activeWindow() != XCB_NONE;
            }(),
            5000);

        // After the redirect the token is proven and kept, and the guide
        // comes back to the front by itself.
        QTRY_VERIFY_WITH_TIMEOUT(session.accounts().storedToken().has_value(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(QSettings().value(QStringLiteral("Name:127.0.0.1")).toString(),
                                  QStringLiteral("Ann"), 5000);

        // Return on the done step closes the guide and cleaning starts. The
        // core grabs show first; the devices' grabs follow within the same
        // start, so the witness counts from a moment after.
        typist.key(returnKey);
        typist.flush();
        QTRY_VERIFY_WITH_TIMEOUT(session.locked(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(session.guide(), xcb_window_t(XCB_NONE), 5000);
        QTest::qWait(200);
        browser.reset();
        typist.type(QStringLiteral("hello"));
        typist.click();
        typist.flush();
        QTest::qWait(200);
        QVERIFY(session.locked());
        QCOMPARE(browser.collect().total(), 0);

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY_WITH_TIMEOUT(XPeer().inputIsFree(), 10000);
        QCOMPARE(browser.collect().total(), 0);
    }

    void refusedTokenAtLaunchSignsOutAndOpensTheGuide()
    {
        session.stopProgram();
        QVERIFY(session.accounts().storeToken(QStringLiteral("tok-revoked")));
        QVERIFY(session.startProgramWithoutWaiting());
        QTRY_VERIFY_WITH_TIMEOUT(!session.accounts().storedToken().has_value(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(session.guide() != XCB_NONE, 30000);
        session.stopProgram();
    }
};

QTEST_GUILESS_MAIN(FirstRunEndToEndTest)
#include "tst_firstrun_e2e.moc"
