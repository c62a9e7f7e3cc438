// Cleaning start and stop, the hold's handler and the caps-lock guard, against
// fakes of the platform services.

#include "main/lock/ShadeView.h"
#include "main/lock/UnlockMatcher.h"
#include "main/shell/AppDelegate.h"
#include "support/FakePlatform.h"
#include "support/SignedInStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using platform::SessionNotification;

// Drives an AppDelegate through whole cleanings: input events and session notifications go in
// through the fakes, and the outcome is read from the shades, the typed record, the global
// eventTap and a shared call log. Every test gets a freshly launched delegate and an empty log, so
// a test lists only the calls it caused itself. A non-null eventTap stands for a cleaning in
// progress. Several tests clear the log again halfway, to judge one step apart from those before
// it.
class CleaningTest : public QObject {
    Q_OBJECT

private:
    // Declared before the delegate, which is built on these services, so that members destroyed in
    // reverse order also take the delegate down first.
    std::unique_ptr<FakePlatform> fakes;
    std::unique_ptr<AppDelegate> delegate;

    // Delivers one key-down per character and no key-up, which is all the unlock matching needs.
    void type(const QString &characters)
    {
        for (const QChar c : characters) {
            FakeInputEvent key(platform::KeyDown, QString(c));
            fakes->input.deliver(key);
        }
    }
    // One number per shade, so a comparison against a list of equal values also checks that all
    // screens show the same progress. Without a cleaning the list is empty.
    QList<int> progress() const
    {
        QList<int> values;
        for (QWidget *window : delegate->shadeWindows())
            values.append(qobject_cast<ShadeView *>(window)->matched());
        return values;
    }
    // Dismisses the next modal alert and reports its texts.
    void answerNextAlert(QString *text, QString *informative)
    {
        // Has to be called before the action that opens the alert: that action blocks in the
        // alert's own event loop, and this queued call is what runs inside it and closes the box.
        // The two strings are written through pointers, so they must live until then.
        QTimer::singleShot(
            0, this,
            [text, informative] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                // A failure here returns from the lambda only, not from the test; the texts then
                // stay empty and the caller's comparisons fail as well.
                QVERIFY(box);
                *text = box->text();
                *informative = box->informativeText();
                QCOMPARE(box->buttons().size(), 1);
                box->buttons().first()->click();
            });
    }

private Q_SLOTS:
    void init()
    {
        fakes = std::make_unique<FakePlatform>();
        // The sign-in is stored before the delegate is created and launched, so the launch already
        // finds it.
        storeSignIn(fakes->secretStore);
        delegate = std::make_unique<AppDelegate>(fakes->services());
        delegate->applicationDidFinishLaunching();
        // Drops the calls made by the launch, so that tests can compare the log from its first
        // entry.
        fakes->log.calls.clear();
    }
    void cleanup()
    {
        // The delegate goes before the services it uses. Its destruction must also leave no hold
        // behind, even when a test ended in mid-cleaning, or the next test would start with a
        // stale eventTap.
        delegate.reset();
        fakes.reset();
        QVERIFY(!eventTap);
    }

    void startLocksInOrder()
    {
        fakes->desktop.frontmost = QStringLiteral("editor");
        fakes->input.capsLockOn = true;
        delegate->start();

        QVERIFY(eventTap);
        // Every screen is covered before input is taken.
        const QStringList expected = {
            "getCapsLock",
            "frontmostApplication",
            "keepAbove",
            "holdInput",
            "activateIgnoringOtherApps",
            "hideCursor",
            "keepPointerStill(true)",
            "delaysSleep(true)",
        };
        // The count needs the full log, so it comes before duplicates are removed. With two
        // screens keepAbove is logged twice; removeDuplicates keeps the first of each call, which
        // leaves one expected order for any number of screens.
        QStringList calls = fakes->log.calls;
        // One shade put above the rest per screen.
        QCOMPARE(calls.count(QStringLiteral("keepAbove")), QGuiApplication::screens().size());
        calls.removeDuplicates();
        QCOMPARE(calls, expected);
        QCOMPARE(delegate->shadeWindows().size(), QGuiApplication::screens().size());
        for (QWidget *shade : delegate->shadeWindows()) {
            QVERIFY(shade->isVisible());
            QCOMPARE(shade->geometry(), shade->screen()->geometry());
        }
        QCOMPARE(progress(), QList<int>(delegate->shadeWindows().size(), 0));
    }

    void stopRestoresInOrder()
    {
        fakes->desktop.frontmost = QStringLiteral("editor");
        fakes->input.capsLockOn = false;
        delegate->start();
        // These pointers are used after the stop, so stop() may hide the shades and delete them
        // later, but not delete them on the spot.
        const QList<QWidget *> shades = delegate->shadeWindows();
        fakes->input.capsLockOn = true; // changed behind the guard's back
        fakes->log.calls.clear();

        delegate->stop();

        QVERIFY(!eventTap);
        // Compared without removing duplicates: each call happens once and in this order. Caps
        // Lock is read only after the hold is released; it reads on, differs from the off state
        // noted at the start, and is therefore set back.
        QCOMPARE(fakes->log.calls,
                 QStringList({"releaseHold", "getCapsLock", "setCapsLock(false)", "keepPointerStill(false)",
                              "unhideCursor", "activate(editor)", "delaysSleep(false)"}));
        QVERIFY(delegate->shadeWindows().isEmpty());
        for (QWidget *shade : shades)
            QVERIFY(!shade->isVisible());
    }

    // Another program turns Caps Lock on just as the keyboard is taken,
    // before the guard hears of it: the stop still gives back the state from
    // before the start.
    void capsLockChangedAsInputIsTakenIsGivenBack()
    {
        fakes->input.capsLockOn = false;
        // Makes the fake turn Caps Lock on at the moment the hold is taken, which is after start()
        // has read the state. No modifier event is delivered, so only the value read beforehand
        // can lead back to off.
        fakes->input.capsLockWhenTapped = true;
        delegate->start();
        QVERIFY(eventTap);
        QVERIFY(fakes->input.capsLockOn);
        delegate->stop();
        QVERIFY(!fakes->input.capsLockOn);
    }

    // A stop without a cleaning and a start during one must not reach the platform at all. A
    // second start that read Caps Lock or the frontmost program again would overwrite what the
    // stop has to restore.
    void startAndStopAreIdempotent()
    {
        delegate->stop();
        QVERIFY(fakes->log.calls.isEmpty());
        delegate->start();
        fakes->log.calls.clear();
        delegate->start();
        QVERIFY(fakes->log.calls.isEmpty());
        delegate->stop();
        fakes->log.calls.clear();
        delegate->stop();
        QVERIFY(fakes->log.calls.isEmpty());
    }

    void refusedTapShowsAlertAndChangesNothing_data()
    {
        QTest::addColumn<platform::HoldFailure>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wayland")
            << platform::HoldFailure::notPermitted
            << "Quellpad can lock the keyboard only in an X11 session. Log out, choose an "
               "X11 (Xorg) session at the login screen, and try again.";
        QTest::newRow("held")
            << platform::HoldFailure::inputHeld
            << "Another program is holding the keyboard or pointer, such as an open menu or "
               "a screen locker. Close it and try again.";
        QTest::newRow("other") << platform::HoldFailure::other
                               << "Quellpad couldn't take the keyboard and pointer from the X server.";
        // This row fails before the hold is tried, so its text is the one about shades and not the
        // one that belongs to HoldFailure::other.
        QTest::newRow("shades not shown")
            << platform::HoldFailure::other << platform::systemTexts().shadeFailure;
    }

    void refusedTapShowsAlertAndChangesNothing()
    {
        QFETCH(platform::HoldFailure, failure);
        QFETCH(QString, reason);
        // The row's name selects which of the two steps fails, so renaming the row means changing
        // this string too.
        const bool shadesFail = QByteArray(QTest::currentDataTag()) == "shades not shown";
        fakes->input.refuseTap = !shadesFail;
        fakes->shadeLevel.shadesShow = !shadesFail;
        fakes->input.failure = failure;
        QString text;
        QString informative;
        // Armed before start(), which doesn't return until the alert has been closed.
        answerNextAlert(&text, &informative);
        delegate->start();

        QCOMPARE(text, QStringLiteral("Quellpad couldn't lock the keyboard"));
        QCOMPARE(informative, reason);
        QVERIFY(!eventTap);
        QVERIFY(delegate->shadeWindows().isEmpty());
        // Shades handed to deleteLater() are still listed as top-level widgets until their
        // deletion is processed. Doing that now leaves only widgets that really remain, and none
        // of those may be a visible shade.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<ShadeView *>(window) || !window->isVisible(), "a shade stayed up");
        // Input is taken only under shades that show. The alert's own window
        // comes to the front once shown: with no other window of the program,
        // activating the program alone would leave it behind the user's window.
        QStringList expected = {"getCapsLock", "frontmostApplication", "keepAbove"};
        // With shades that don't show, holdInput must be missing from the log altogether; with a
        // refused hold it appears once the shades are up.
        if (!shadesFail)
            expected.append("holdInput");
        expected.append({"activateIgnoringOtherApps", "bringToFront"});
        QStringList calls = fakes->log.calls;
        calls.removeDuplicates();
        QCOMPARE(calls, expected);
        // Nothing is activated again at a later stop.
        fakes->log.calls.clear();
        // The frontmost program was already asked for during the failed start. Had that start left
        // it remembered, this stop would activate it.
        delegate->stop();
        QVERIFY(fakes->log.calls.isEmpty());
    }

    void noFrontmostApplicationActivatesNothing()
    {
        delegate->start();
        delegate->stop();
        // The parenthesis matters: activateIgnoringOtherApps is logged by the start as usual and
        // must not match, whereas activate(editor) would.
        for (const QString &call : fakes->log.calls)
            QVERIFY2(!call.startsWith(QStringLiteral("activate(")), qPrintable(call));
    }

    void handlerSwallowsEveryEvent_data()
    {
        // "passed" is the fate returned to the system, "reachesDelegate" whether the event had an
        // effect on the delegate, and "reEnables" whether the hold was asked for again.
        QTest::addColumn<uint>("type");
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("withUserInfo");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("reachesDelegate");
        QTest::addColumn<bool>("reEnables");
        QTest::newRow("key down") << uint(platform::KeyDown) << true << true << false << true << false;
        QTest::newRow("modifier change")
            << uint(platform::FlagsChanged) << true << true << false << true << false;
        QTest::newRow("key up") << uint(platform::KeyUp) << true << true << false << false << false;
        QTest::newRow("click") << uint(platform::LeftMouseDown) << true << true << false << false << false;
        QTest::newRow("motion") << uint(platform::MouseMoved) << true << true << false << false << false;
        QTest::newRow("scroll") << uint(platform::ScrollWheel) << true << true << false << false << false;
        QTest::newRow("other button")
            << uint(platform::OtherMouseDown) << true << true << false << false << false;
        // A type the handler has no case for is swallowed as well: while input is held, unknown
        // events mustn't get through to other programs.
        QTest::newRow("unknown type") << 29u << true << true << false << false << false;
        QTest::newRow("key without user data")
            << uint(platform::KeyDown) << true << false << false << false << false;
        QTest::newRow("disabled by time-out")
            << uint(platform::HoldSwitchedOff) << true << true << true << false << true;
        QTest::newRow("disabled by user input")
            << uint(platform::HoldSwitchedOffByUser) << true << true << true << false << true;
        // With no hold in place there is nothing to take again, but the notice is still passed on.
        QTest::newRow("disabled, no hold")
            << uint(platform::HoldSwitchedOff) << false << true << true << false << false;
    }
    void handlerSwallowsEveryEvent()
    {
        QFETCH(uint, type);
        QFETCH(bool, withTap);
        QFETCH(bool, withUserInfo);
        QFETCH(bool, passed);
        QFETCH(bool, reachesDelegate);
        QFETCH(bool, reEnables);

        if (withTap)
            delegate->start();
        fakes->log.calls.clear();
        FakeInputEvent event(type, QStringLiteral("k"));
        // Called directly instead of through the fake's deliver(), because the test needs the
        // returned fate and has to be able to leave out the delegate pointer.
        const platform::EventFate fate = swallowInput(type, event, withUserInfo ? delegate.get() : nullptr);

        QCOMPARE(fate == platform::EventFate::pass, passed);
        // The two kinds of event leave different traces: a key-down puts "k" in the typed record,
        // while a modifier change makes the guard read Caps Lock. Either one counts as having
        // arrived. The log was cleared after start(), so the start's own reading doesn't.
        const bool reached = delegate->typedCharacters() == QStringLiteral("k") ||
                             fakes->log.count(QStringLiteral("getCapsLock")) > 0;
        QCOMPARE(reached, reachesDelegate);
        QCOMPARE(fakes->log.count(QStringLiteral("takeAgain")) == 1, reEnables);
    }

    // The watchdog gave input back while the program stood still: when it
    // runs again it ends cleaning as a stop does, and does not take input
    // back behind the user's back.
    void freedTapEndsCleaning()
    {
        fakes->desktop.frontmost = QStringLiteral("editor");
        fakes->input.capsLockOn = false;
        delegate->start();
        // Changed after the start, so that finding it off again at the end shows that the full
        // stop ran and not just the loss of the hold.
        fakes->input.capsLockOn = true;
        fakes->input.freed = true;
        fakes->log.calls.clear();
        FakeInputEvent disabled(platform::HoldSwitchedOff);
        fakes->input.deliver(disabled);

        QVERIFY(!eventTap);
        QVERIFY(delegate->shadeWindows().isEmpty());
        // Asked, the hold took nothing: input stays with the user.
        QCOMPARE(fakes->log.count(QStringLiteral("takeAgain")), 1);
        QVERIFY(!fakes->input.capsLockOn);
        QVERIFY(fakes->log.calls.contains(QStringLiteral("activate(editor)")));
    }

    // Caps Lock pressed just after the unlock stays as the user set it: what
    // the cleaning scheduled ends with it.
    void stopCancelsCapsLockRechecks()
    {
        fakes->input.capsLockOn = false;
        delegate->start();
        FakeInputEvent shift(platform::FlagsChanged);
        // A modifier change schedules a later re-check of Caps Lock. The word typed next ends the
        // cleaning while that re-check is still pending.
        fakes->input.deliver(shift);
        type(QStringLiteral("kelp"));
        QVERIFY(!eventTap);
        fakes->input.capsLockOn = true;
        // The wait has to be longer than the re-check's delay; if it were shorter, the test would
        // pass even with the re-check still waiting to switch Caps Lock off.
        QTest::qWait(400);
        QVERIFY(fakes->input.capsLockOn);
    }

    // Keys of a layout without Latin letters count as the Latin letters they
    // type in the keymap's Latin layout; the boxes light as they are typed.
    void latinLettersOfAnotherLayoutUnlock()
    {
        delegate->start();
        // Each pair holds the character of the active layout and the Latin one for the same key.
        // Only three letters are in the list, as the fourth closes the shades and leaves no
        // progress to read.
        const QList<QPair<QString, QString>> keys = {{"л", "k"}, {"у", "e"}, {"д", "l"}};
        int expected = 0;
        for (const auto &[active, latin] : keys) {
            FakeInputEvent key(platform::KeyDown, active, latin);
            fakes->input.deliver(key);
            QCOMPARE(progress(), QList<int>(delegate->shadeWindows().size(), ++expected));
        }
        FakeInputEvent last(platform::KeyDown, QStringLiteral("з"), QStringLiteral("p"));
        fakes->input.deliver(last);
        QVERIFY(!eventTap);
    }

    void unlockWordEndsCleaning()
    {
        delegate->start();
        // A wrong letter can begin the word anew: k gives 1, e gives 2, and the second k breaks
        // the match but counts as a first letter, so progress is 1 and not 0. The e and l that
        // follow bring it to 3.
        type(QStringLiteral("kek"));
        QCOMPARE(progress(), QList<int>(delegate->shadeWindows().size(), 1));
        type(QStringLiteral("el"));
        QCOMPARE(progress(), QList<int>(delegate->shadeWindows().size(), 3));
        // Upper case counts as well, so Shift or a Caps Lock left on doesn't keep the user locked
        // in.
        FakeInputEvent shiftedP(platform::KeyDown, QStringLiteral("P"));
        fakes->input.deliver(shiftedP);
        QVERIFY(!eventTap);
        QVERIFY(delegate->shadeWindows().isEmpty());
        // The record is kept after stop and emptied at the next start.
        QCOMPARE(delegate->typedCharacters(), QStringLiteral("kelp"));
        delegate->start();
        QCOMPARE(delegate->typedCharacters(), QString());
    }

    void keysWithoutCharactersChangeNothing()
    {
        delegate->start();
        type(QStringLiteral("ke"));
        // An event without text, as arrow keys send. It must neither add to the record nor break
        // off a match that has begun.
        FakeInputEvent arrow(platform::KeyDown);
        fakes->input.deliver(arrow);
        QCOMPARE(delegate->typedCharacters(), QStringLiteral("ke"));
        QCOMPARE(progress(), QList<int>(delegate->shadeWindows().size(), 2));
    }

    void modifierChangesKeepCapsLock_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("was off") << false;
        QTest::newRow("was on") << true;
    }
    void modifierChangesKeepCapsLock()
    {
        QFETCH(bool, atStart);
        // Has to be set before start(), which notes the state that the guard then defends.
        fakes->input.capsLockOn = atStart;
        delegate->start();
        type(QStringLiteral("ke"));
        fakes->log.calls.clear();

        // Caps Lock pressed: the system flips the state before the event arrives.
        fakes->input.capsLockOn = !atStart;
        FakeInputEvent capsLock(platform::FlagsChanged);
        fakes->input.deliver(capsLock);
        // Checked without running the event loop, so the state must have been put back while the
        // event was being delivered.
        QCOMPARE(fakes->input.capsLockOn, atStart);
        QCOMPARE(delegate->typedCharacters(), QStringLiteral("ke"));

        // ...and flips it again when the key comes up; the re-check puts it back.
        fakes->input.capsLockOn = !atStart;
        // No event announces this second flip, so only the timer set by the earlier event can undo
        // it. Polling lets the test go on as soon as that has happened.
        QTRY_COMPARE_WITH_TIMEOUT(fakes->input.capsLockOn, atStart, 2000);

        // Three quick modifier changes schedule three re-checks.
        fakes->log.calls.clear();
        for (int i = 0; i < 3; ++i) {
            FakeInputEvent shift(platform::FlagsChanged);
            fakes->input.deliver(shift);
        }
        // Each event reads the state once at once, which makes 3, and each re-check reads it once
        // more, which makes 6: re-checks aren't merged. The one from the earlier key press has
        // already run, being what restored the state above, so it doesn't add to the count.
        QCOMPARE(fakes->log.count(QStringLiteral("getCapsLock")), 3);
        QTRY_COMPARE_WITH_TIMEOUT(fakes->log.count(QStringLiteral("getCapsLock")), 6, 2000);
        QCOMPARE(progress(), QList<int>(delegate->shadeWindows().size(), 2));
    }

    void observersRegisteredInOrder()
    {
        const std::vector<SessionNotification> expected = {
            SessionNotification::WillSleep,
            SessionNotification::ScreensDidSleep,
            SessionNotification::SessionDidResignActive,
            SessionNotification::WillPowerOff,
            SessionNotification::ScreenIsLocked,
            SessionNotification::ScreensaverDidStart,
            SessionNotification::ScreenParametersChanged,
        };
        // Registration happens during the launch in init(). Comparing the whole vector also
        // catches a missing, repeated or additional observer.
        QVERIFY(fakes->sessionEvents.registrationOrder == expected);
    }

    void sessionNotificationsEndCleaning_data()
    {
        // ScreenParametersChanged is left out, since it rebuilds the shades and doesn't end the
        // cleaning.
        QTest::addColumn<SessionNotification>("notification");
        QTest::newRow("will sleep") << SessionNotification::WillSleep;
        QTest::newRow("screens asleep") << SessionNotification::ScreensDidSleep;
        QTest::newRow("session inactive") << SessionNotification::SessionDidResignActive;
        QTest::newRow("power off") << SessionNotification::WillPowerOff;
        QTest::newRow("screen locked") << SessionNotification::ScreenIsLocked;
        QTest::newRow("screen saver") << SessionNotification::ScreensaverDidStart;
    }
    void sessionNotificationsEndCleaning()
    {
        QFETCH(SessionNotification, notification);
        fakes->sessionEvents.post(notification); // idle: harmless
        QVERIFY(fakes->log.calls.isEmpty());

        delegate->start();
        fakes->sessionEvents.post(notification);
        QVERIFY(!eventTap);
        QVERIFY(delegate->shadeWindows().isEmpty());
        // The last call of an ordinary stop, so the notification went through the whole sequence
        // and didn't just drop the hold.
        QCOMPARE(fakes->log.calls.last(), QStringLiteral("delaysSleep(false)"));
    }

    void screenChangeRebuildsShadesOnlyWhileCleaning()
    {
        fakes->sessionEvents.post(SessionNotification::ScreenParametersChanged);
        QVERIFY(delegate->shadeWindows().isEmpty());
        QVERIFY(fakes->log.calls.isEmpty());

        delegate->start();
        type(QStringLiteral("ke"));
        // Kept to tell old shades from new ones by address. That works because the old ones are
        // hidden but not yet deleted, so no new shade can have been given the same address.
        const QList<QWidget *> before = delegate->shadeWindows();
        fakes->sessionEvents.post(SessionNotification::ScreenParametersChanged);
        const QList<QWidget *> after = delegate->shadeWindows();
        QCOMPARE(after.size(), QGuiApplication::screens().size());
        for (QWidget *shade : after)
            QVERIFY(!before.contains(shade));
        for (QWidget *shade : before)
            QVERIFY(!shade->isVisible());
        // New shades start without progress; the record keeps its letters.
        QCOMPARE(progress(), QList<int>(after.size(), 0));
        QCOMPARE(delegate->typedCharacters(), QStringLiteral("ke"));
    }

    // The idle program's pages are noted once, after the launch; they are
    // given back after each cleaning, never while one runs, even one that
    // started again before the last one's end was through.
    void filePagesGoBackOnlyOnceCleaningIsOver()
    {
        // Polled, because the noting follows the launch only once the event loop runs.
        QTRY_COMPARE(fakes->filePages.noted, 1);
        QCOMPARE(fakes->filePages.released, 0);

        delegate->start();
        type(exitWord());
        QTRY_COMPARE(fakes->filePages.released, 1);

        delegate->start();
        type(exitWord());
        // Started again before the event loop has turned since the end.
        delegate->start();
        // Gives the event loop time to run whatever the second cleaning's end had queued. The
        // release must then notice that a cleaning is running and leave the count at 1.
        QTest::qWait(50);
        QVERIFY(eventTap);
        QCOMPARE(fakes->filePages.released, 1);
        type(exitWord());
        // Three cleanings have ended but only two releases are counted: the second end's was
        // dropped because the third start overtook it.
        QTRY_COMPARE(fakes->filePages.released, 2);
        QCOMPARE(fakes->filePages.noted, 1);
    }

    // The next cleaning's shade, made after the first one's end gave its
    // pages back, draws what the first one drew, each step of the progress.
    void nextShadeDrawsAsTheFirst()
    {
        // Takes a picture before each of the first three letters, so at 0, 1 and 2 matched, then
        // types the rest of the word, which ends the cleaning. With "kelp" the loop types k, e and
        // l, and mid(3) supplies the p.
        const auto pictures = [this] {
            QList<QImage> taken;
            for (int matched = 0; matched <= 2; ++matched) {
                auto *view = qobject_cast<ShadeView *>(delegate->shadeWindows().first());
                QImage image(view->size(), QImage::Format_RGB32);
                // Draws the view straight into the image, so neither the window system nor
                // anything lying over the shade affects the picture.
                view->render(&image);
                taken.append(image);
                type(exitWord().at(matched));
            }
            type(exitWord().mid(3));
            return taken;
        };
        delegate->start();
        const QList<QImage> first = pictures();
        // The release has to be through before the next start; a start that came sooner would
        // cancel it, and the second shade would be drawn without the pages ever having been given
        // back.
        QTRY_COMPARE(fakes->filePages.released, 1);
        delegate->start();
        const QList<QImage> next = pictures();
        QVERIFY(!eventTap);
        QCOMPARE(next.size(), first.size());
        // The index equals the number of matched letters, so a failure message names the progress
        // step at which the pictures differ.
        for (qsizetype i = 0; i < first.size(); ++i)
            QVERIFY2(next[i] == first[i], qPrintable(QStringLiteral("progress %1 differs").arg(i)));
    }
};

QTEST_MAIN(CleaningTest)
#include "tst_cleaning.moc"
