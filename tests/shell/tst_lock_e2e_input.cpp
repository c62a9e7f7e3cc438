// The real lock on a real X server: what other programs see while cleaning
// runs (nothing), Caps Lock across a cleaning, and a refused grab.

#include "support/LockHarness.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using xpeer::alreadyGrabbed;
using xpeer::grabGranted;
using xpeer::WitnessCounts;
using xpeer::XPeer;
using xpeer::XTypist;
using xpeer::XWitness;
namespace keysym = xpeer::keysym;

class LockInputE2E : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LockHarness> lock;
    XPeer peer;
    XTypist typist;

    AppDelegate &delegate() { return *lock->delegate; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(peer.isUsable() && typist.isUsable(), "no X server with XKB and XTEST");
        lock = std::make_unique<LockHarness>();
    }
    void cleanup()
    {
        delegate().stop();
        peer.ungrabAll();
        peer.setCapsLock(false);
        QTRY_VERIFY(LockHarness::visibleShades().isEmpty());
    }
    void cleanupTestCase() { lock.reset(); }

    // A focused window and a hotkey grabbed on the root window get keys,
    // clicks, motion and scrolling before cleaning, nothing during it, and
    // everything again right after the unlock word.
    void otherClientsGetNothingWhileCleaning()
    {
        XWitness witness(QRect(100, 100, 400, 300), keysym::f7);
        QVERIFY(witness.isUsable());
        auto sendEverything = [this](int x) {
            typist.type(QStringLiteral("ab"));
            typist.key(keysym::f7);
            typist.moveTo(x, 250);
            typist.click(1);
            typist.click(3);
            typist.scroll(2);
            typist.flush();
        };
        auto expectEverything = [&witness](const char *when) {
            const WitnessCounts counts = witness.collect();
            QVERIFY2(counts.keyPresses == 2 && counts.keyReleases >= 2 && counts.hotkeys == 1 &&
                         counts.buttons == 8 && counts.motions >= 1,
                     when);
        };

        typist.moveTo(300, 200);
        sendEverything(310);
        expectEverything("the witness sees input before cleaning");
        witness.reset();

        delegate().start();
        QVERIFY(eventTap);
        QTRY_VERIFY(lock->shadesOnServer(peer));
        QList<xcb_window_t> shadeIds;
        for (QWidget *shade : delegate().shadeWindows())
            shadeIds.append(xcb_window_t(shade->winId()));
        QCOMPARE(peer.grabKeyboard(), alreadyGrabbed);
        QCOMPARE(peer.grabPointer(), alreadyGrabbed);

        sendEverything(360);
        // The lock has read every key once its record shows them.
        QTRY_COMPARE(delegate().typedCharacters(), QStringLiteral("ab"));
        const WitnessCounts during = witness.collect();
        QCOMPARE(during.total(), 0);

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
        for (xcb_window_t id : shadeIds)
            QVERIFY(!peer.isViewable(id));
        QCOMPARE(peer.inputFocus(), witness.window());

        sendEverything(330);
        QTRY_VERIFY(witness.collect().keyPresses >= 2);
        expectEverything("the witness sees input again after the unlock word");
    }

    void capsLockEndsAsItStarted_data()
    {
        QTest::addColumn<bool>("onAtStart");
        QTest::addColumn<int>("presses");
        QTest::newRow("on, pressed once") << true << 1;
        QTest::newRow("off, pressed once") << false << 1;
        QTest::newRow("on, pressed twice") << true << 2;
        QTest::newRow("off, pressed three times") << false << 3;
    }
    void capsLockEndsAsItStarted()
    {
        QFETCH(bool, onAtStart);
        QFETCH(int, presses);
        peer.setCapsLock(onAtStart);
        QCOMPARE(peer.capsLockOn(), onAtStart);
        // Outside cleaning the typed key does toggle the lock.
        typist.key(keysym::capsLock);
        typist.flush();
        QCOMPARE(peer.capsLockOn(), !onAtStart);
        peer.setCapsLock(onAtStart);

        delegate().start();
        QVERIFY(eventTap);
        for (int i = 0; i < presses; ++i)
            typist.key(keysym::capsLock);
        typist.flush();
        // The key itself toggles the server's lock; the guard puts it back.
        QTRY_COMPARE(peer.capsLockOn(), onAtStart);
        QTest::qWait(200); // past the guard's second look after the key came up
        QCOMPARE(peer.capsLockOn(), onAtStart);

        // With Caps Lock on the letters arrive in upper case; they still unlock.
        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(!eventTap);
        QCOMPARE(peer.capsLockOn(), onAtStart);
    }

    // Another program holds a grab the lock needs: after its patience runs
    // out the lock gives up with the alert, holding nothing and showing no
    // shade, also when it had already got the other grab.
    void grabHeldElsewhereGivesTheAlert_data()
    {
        QTest::addColumn<bool>("keyboardHeld");
        QTest::newRow("keyboard held") << true;
        QTest::newRow("pointer held") << false;
    }
    void grabHeldElsewhereGivesTheAlert()
    {
        QFETCH(bool, keyboardHeld);
        XPeer holder;
        QCOMPARE(keyboardHeld ? holder.holdKeyboard() : holder.holdPointer(), grabGranted);

        QString text, informative;
        bool otherGrabFree = false;
        bool shadeShown = true;
        int buttons = 0;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            text = box->text();
            informative = box->informativeText();
            buttons = int(box->buttons().size());
            // While the alert is up, the grab nobody else holds is free.
            otherGrabFree = (keyboardHeld ? peer.grabPointer() : peer.grabKeyboard()) == grabGranted;
            shadeShown = !LockHarness::visibleShades().isEmpty();
            box->buttons().constFirst()->click();
        });
        answer.start();
        delegate().start();

        QCOMPARE(text, QStringLiteral("Quellpad couldn't lock the keyboard"));
        QCOMPARE(
            informative,
            QStringLiteral("Another program is holding the keyboard or pointer, such as an open menu or a "
                           "screen locker. Close it and try again."));
        QCOMPARE(buttons, 1);
        QVERIFY(otherGrabFree);
        QVERIFY(!shadeShown);
        QVERIFY(!eventTap);
        QVERIFY(delegate().shadeWindows().isEmpty());
        holder.ungrabAll();
        QVERIFY(peer.inputIsFree());

        // Nothing was left half set up: the next start locks as usual.
        delegate().start();
        QVERIFY(eventTap);
        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
    }
};

QTEST_MAIN(LockInputE2E)
#include "tst_lock_e2e_input.moc"
