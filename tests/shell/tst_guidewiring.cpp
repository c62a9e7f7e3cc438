// Where the delegate opens the guide, and when it refreshes the profile:
// the real delegate against the fakes of the platform, with the stand-in
// account service on loopback answering the refresh.

#include "main/ApplicationIdentity.h"
#include "main/guide/MenuBarHint.h"
#include "main/guide/OnboardingWindow.h"
#include "main/guide/PillButton.h"
#include "main/shell/AppDelegate.h"
#include "platform/texts.h"
#include "support/FakePlatform.h"
#include "support/StandInService.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>

using Step = OnboardingWindow::Step;
Q_DECLARE_METATYPE(Step)

class GuideWiringTest : public QObject {
    Q_OBJECT

private:
    // One service runs for the whole class, so its request log keeps growing from test to test.
    // That is why tests compare it with a count they took themselves.
    StandInService service;
    std::unique_ptr<FakePlatform> fakes;
    // Declared after the fakes it was built on, so implicit destruction also takes it down before
    // them.
    std::unique_ptr<AppDelegate> delegate;

    // Writes straight into the fake's map, under the application id and the loopback host, so no
    // delegate code runs. A test can therefore sign in before the launch or behind a running
    // delegate's back; a second call replaces the token.
    void storeToken(const QByteArray &token)
    {
        fakes->secretStore.items[{QStringLiteral(QUELLPAD_APP_ID), QStringLiteral("127.0.0.1")}] = token;
    }
    void launch()
    {
        delegate = std::make_unique<AppDelegate>(fakes->services());
        delegate->applicationDidFinishLaunching();
    }
    // A closed guide still exists as an object, so a non-null pointer is not enough: it must also
    // be visible and at the given step.
    bool guideShownAt(Step step) const
    {
        OnboardingWindow *guide = delegate->guideWindow();
        return guide && guide->isVisible() && guide->currentStep() == step;
    }
    // Counts every request the service has received, whatever it asked for; only the difference
    // between two calls means something.
    qsizetype refreshes() { return service.requests().size(); }
    // Finds the button by its visible label and gives null when no button has it, so callers check
    // before clicking. The guide window must already exist.
    PillButton *startButton() const
    {
        for (PillButton *button : delegate->guideWindow()->findChildren<PillButton *>())
            if (button->text() == QLatin1String("Start Quellpad"))
                return button;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setApplicationIdentity();
        // Tests close the guide while it may be the only window open; with Qt's default that would
        // ask the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // Only "tok-ann" is registered here, which is what makes "tok-revoked" a refused token
        // further down.
        QVERIFY(service.start({QStringLiteral("--token"), QStringLiteral("tok-ann=ann@example.com:Ann")}));
        // Needs both steps above: the identity decides which settings a plain QSettings opens, and
        // the URL is known only once the service runs.
        QSettings().setValue(QStringLiteral("Server"), service.url(QStringLiteral("/")).toString());
    }
    // New fakes start with an empty secret store, so each test begins signed out until it stores a
    // token.
    void init() { fakes = std::make_unique<FakePlatform>(); }
    void cleanup()
    {
        // The delegate goes first because it works through the services the fakes gave it.
        delegate.reset();
        fakes.reset();
        // The event tap is a global that outlives the delegate; one left set would make the next
        // test look as if cleaning were already running.
        QVERIFY(!eventTap);
    }

    void launchOpensTheGuideWhenSomethingIsMissing_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("step"); // -1: no guide
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("first run") << false << true << int(Step::signIn) << false;
        QTest::newRow("signed in and trusted") << true << true << -1 << true;
        QTest::newRow("signed in, no permission") << true << false << int(Step::permission) << true;
    }
    void launchOpensTheGuideWhenSomethingIsMissing()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, trusted);
        QFETCH(int, step);
        QFETCH(bool, refreshed);
        if (signedIn)
            storeToken("tok-ann");
        fakes->input.trusted = trusted;
        const qsizetype before = refreshes();
        launch();
        // Nothing missing means the window was never created, which is stricter than it being
        // hidden.
        if (step < 0)
            QVERIFY(!delegate->guideWindow());
        else
            QVERIFY(guideShownAt(Step(step)));
        if (refreshed) {
            QTRY_COMPARE(refreshes(), before + 1);
            // The service counts the request before the delegate has handled the answer, so the
            // stored name needs a wait of its own.
            QTRY_COMPARE(QSettings().value(QStringLiteral("Name:127.0.0.1")).toString(),
                         QStringLiteral("Ann"));
        } else {
            // A request that must not happen gives nothing to wait for, so the test allows it some
            // time and then finds the count unchanged.
            QTest::qWait(200);
            QCOMPARE(refreshes(), before);
        }
    }

    // No panel ever shows the status item: a signed-in start would show
    // nothing at all. After a while the guide opens at its done step, says
    // what is missing and points at no icon; once a tray comes, it points
    // at the icon again.
    void noTrayOpensTheGuideSayingSo()
    {
        storeToken("tok-ann");
        std::function<void()> trayReady;
        // Keeps the callback without calling it, so for the delegate no tray has come until the
        // test calls trayReady itself.
        fakes->desktop.statusItemHost = [&trayReady](std::function<void()> ready) {
            trayReady = std::move(ready);
        };
        launch();
        QVERIFY(!delegate->guideWindow());
        QTRY_VERIFY_WITH_TIMEOUT(guideShownAt(Step::done), AppDelegate::statusItemPatienceMs + 5000);
        // Looks the labels up afresh on every call, since the guide's content changes during the
        // test. The separator keeps a match from running across two labels.
        const auto shownTexts = [this] {
            QStringList texts;
            for (const QLabel *label : delegate->guideWindow()->content()->findChildren<QLabel *>())
                texts.append(label->text());
            return texts.join(u'|');
        };
        QVERIFY2(shownTexts().contains(platform::systemTexts().noTrayNotice), qPrintable(shownTexts()));
        QVERIFY(shownTexts().contains(QStringLiteral("Click Start Quellpad below.")));
        QVERIFY(!shownTexts().contains(QStringLiteral("keyboard icon")));
        QVERIFY(!delegate->guideWindow()->content()->findChild<MenuBarHint *>());

        // The guide is the only way in: after a cleaning started there, it
        // comes back.
        fakes->input.trusted = true;
        QVERIFY(startButton());
        startButton()->click();
        QTRY_VERIFY(eventTap);
        delegate->stop();
        QTRY_VERIFY(guideShownAt(Step::done));

        QVERIFY(trayReady);
        // Plays the tray's arrival. The checks below do not wait, so the icon and the guide's new
        // text must be there when the call returns.
        trayReady();
        QVERIFY(delegate->statusIcon());
        QVERIFY(!shownTexts().contains(platform::systemTexts().noTrayNotice));
        QVERIFY(shownTexts().contains(QStringLiteral("Click the keyboard icon, then Start Quellpad.")));
        QVERIFY(delegate->guideWindow()->content()->findChild<MenuBarHint *>());
    }

    void startChecksSignInThenPermission_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("step"); // -1: cleaning starts
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("signed out") << false << true << int(Step::signIn) << false;
        // With both missing, the sign-in step wins over the permission step.
        QTest::newRow("signed out, no permission") << false << false << int(Step::signIn) << false;
        // The refresh depends on being signed in, not on cleaning starting: it is sent even though
        // the missing permission stops the start.
        QTest::newRow("no permission") << true << false << int(Step::permission) << true;
        QTest::newRow("ready") << true << true << -1 << true;
    }
    void startChecksSignInThenPermission()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, trusted);
        QFETCH(int, step);
        QFETCH(bool, refreshed);
        // Launched signed out: the launch itself refreshes nothing.
        launch();
        // The signed-out launch opened the guide. It is closed here so that a visible guide below
        // can only come from start().
        delegate->guideWindow()->closeGuide();
        // Stored after the launch, so the one refresh counted below belongs to start().
        if (signedIn)
            storeToken("tok-ann");
        fakes->input.trusted = trusted;
        const qsizetype before = refreshes();
        fakes->log.calls.clear();
        delegate->start();
        if (step < 0) {
            QVERIFY(eventTap);
            QVERIFY(!delegate->guideWindow() || !delegate->guideWindow()->isVisible());
        } else {
            QVERIFY(!eventTap);
            QCOMPARE(fakes->log.count(QStringLiteral("holdInput")), 0);
            QVERIFY(guideShownAt(Step(step)));
        }
        if (refreshed) {
            QTRY_COMPARE(refreshes(), before + 1);
        } else {
            QTest::qWait(200);
            QCOMPARE(refreshes(), before);
        }
    }

    void refusedTokenSignsOutAndOpensTheGuideWhileCleaningGoesOn()
    {
        storeToken("tok-revoked");
        fakes->input.trusted = true;
        // Launched signed in, so no guide; then cleaning starts and its
        // refresh finds the token refused.
        launch();
        // The refusal removes the token from the store, which is how the test sees that the answer
        // has arrived.
        QTRY_VERIFY(fakes->secretStore.items.empty());
        QVERIFY(guideShownAt(Step::signIn));
        delegate->guideWindow()->closeGuide();

        storeToken("tok-revoked");
        delegate->start();
        // Holds before the refusal is in; the same check after the store has emptied shows that
        // signing out did not end the cleaning.
        QVERIFY(eventTap);
        QTRY_VERIFY(fakes->secretStore.items.empty());
        QVERIFY(guideShownAt(Step::signIn));
        QVERIFY(eventTap);
        delegate->stop();
    }

    void menuActionsOpenTheOneGuide()
    {
        launch();
        OnboardingWindow *guide = delegate->guideWindow();
        QVERIFY(guideShownAt(Step::signIn));
        guide->closeGuide();

        delegate->openGuide();
        // Compares pointers: the closed window is shown again, not replaced by a second one.
        QCOMPARE(delegate->guideWindow(), guide);
        QVERIFY(guideShownAt(Step::signIn));
        guide->closeGuide();

        delegate->signInOrOut();
        QCOMPARE(delegate->guideWindow(), guide);
        QVERIFY(guideShownAt(Step::signIn));
        guide->closeGuide();

        // Signing out from the menu opens it through the change listener.
        storeToken("tok-ann");
        // The same action as above takes the other branch now that a token is stored: it removes
        // the token.
        delegate->signInOrOut();
        QVERIFY(fakes->secretStore.items.empty());
        QCOMPARE(delegate->guideWindow(), guide);
        QVERIFY(guideShownAt(Step::signIn));

        // Signed in and trusted, the guide's own choice is the done step.
        storeToken("tok-ann");
        delegate->openGuide();
        QVERIFY(guideShownAt(Step::done));
    }

    void guidesStartButtonStartsCleaning()
    {
        storeToken("tok-ann");
        launch();
        delegate->openGuide();
        QVERIFY(guideShownAt(Step::done));
        QVERIFY(startButton());
        startButton()->click();
        // The click only schedules the start, so nothing is held yet; the next line waits for it.
        QVERIFY(!eventTap);
        QTRY_VERIFY_WITH_TIMEOUT(eventTap, 2000);
        delegate->stop();

        // Gone before the delayed start: nothing starts and nothing breaks.
        delegate->openGuide();
        QVERIFY(startButton());
        startButton()->click();
        // Destroys the delegate, and the guide's button with it, while the start is still pending.
        delegate.reset();
        // Drops the holdInput call of the first, completed cleaning, so that a count of 0 speaks
        // for the abandoned start alone.
        fakes->log.calls.clear();
        QTest::qWait(700);
        QCOMPARE(fakes->log.count(QStringLiteral("holdInput")), 0);
        QVERIFY(!eventTap);
    }
};

QTEST_MAIN(GuideWiringTest)
#include "tst_guidewiring.moc"
