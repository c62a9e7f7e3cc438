// The real lock on a real X server: what other programs see while cleaning
// runs (nothing), Caps Lock across a cleaning, and a refused grab.

#include "main/lock/ShadeView.h"
#include "main/lock/UnlockMatcher.h"
#include "support/LockHarness.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

using xpeer::alreadyGrabbed;
using xpeer::grabGranted;
using xpeer::LockState;
using xpeer::WitnessCounts;
using xpeer::XInputCounts;
using xpeer::XInputWitness;
using xpeer::XPeer;
using xpeer::XTypist;
using xpeer::XWitness;
namespace keysym = xpeer::keysym;

namespace {

// Keycodes of the evdev keymap that Xvfb uses.
enum Key : std::uint8_t {
    AltL = 64,
    ShiftL = 50,
    CapsLock = 66,
    NumLock = 77,
    Space = 65,
    SuperL = 133,
};

// One key going down or up, then a pause before the next.
struct Stroke {
    std::uint8_t key;
    bool down;
    int pauseMs = 0;
};
using Strokes = QList<Stroke>;

Strokes hold(std::uint8_t key, int heldMs = 0)
{
    return {{key, true, heldMs}, {key, false}};
}

Strokes chord(std::uint8_t first, std::uint8_t second)
{
    return {{first, true}, {second, true}, {second, false}, {first, false}};
}

bool setxkbmap(const QStringList &arguments)
{
    // Options add up across calls unless cleared first.
    return QProcess::execute(QStringLiteral("setxkbmap"),
                             QStringList{QStringLiteral("-option"), QString()} + arguments) == 0;
}

} // namespace

Q_DECLARE_METATYPE(Strokes)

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
        QVERIFY(setxkbmap({QStringLiteral("us")}));
        peer.setLockState({});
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
        // The lock has read every key once its record shows them (F7 gives
        // its function-key character, as on macOS).
        QTRY_COMPARE(delegate().typedCharacters(), QStringLiteral("ab\uF70A"));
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

    // A client that listens to every device through XInput 2, as toolkits
    // and input tools do, gets their key, button and motion events on its
    // focused window before and after cleaning, none while cleaning; only its
    // raw events on the root window go on, the limit the input interface
    // states for X11.
    void xinputClientsGetOnlyRawEventsWhileCleaning()
    {
        XInputWitness witness(QRect(100, 100, 400, 300));
        QVERIFY(witness.isListening());
        auto sendEverything = [this](int x) {
            typist.type(QStringLiteral("ab"));
            typist.moveTo(x, 250);
            typist.click(1);
            typist.scroll(1);
            typist.flush();
        };
        typist.moveTo(300, 200);
        sendEverything(310);
        QTRY_VERIFY(witness.collect().deviceEvents >= 8);
        QVERIFY(witness.collect().rawEvents > 0);

        delegate().start();
        QVERIFY(eventTap);
        witness.reset();
        sendEverything(360);
        QTRY_COMPARE(delegate().typedCharacters(), QStringLiteral("ab"));
        const XInputCounts during = witness.collect();
        QCOMPARE(during.deviceEvents, 0);
        QVERIFY(during.rawEvents >= 8);

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(lock->everythingGivenBack(peer));
        witness.takeFocus();
        witness.reset();
        sendEverything(330);
        QTRY_VERIFY(witness.collect().deviceEvents >= 8);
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

    // Keys brushed while wiping may switch the layout or a lock, and the
    // server may change Caps Lock on a key's release. Within the guard's
    // re-check time of the last key everything is as it was at the start;
    // the word then still unlocks, and the start state outlives the cleaning.
    void layoutAndLocksKeptWhileCleaning_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<bool>("capsLockAtStart");
        QTest::addColumn<Strokes>("strokes");
        const QStringList twoLayouts{QStringLiteral("-layout"), QStringLiteral("us,ru"),
                                     QStringLiteral("-option")};
        QTest::newRow("Shift+Alt switches the layout")
            << twoLayouts + QStringList{QStringLiteral("grp:alt_shift_toggle")} << false
            << chord(AltL, ShiftL);
        QTest::newRow("Caps Lock switches the layout")
            << twoLayouts + QStringList{QStringLiteral("grp:caps_toggle")} << false << hold(CapsLock);
        QTest::newRow("Super+Space switches the layout")
            << twoLayouts + QStringList{QStringLiteral("grp:win_space_toggle")} << false
            << chord(SuperL, Space);
        QTest::newRow("Num Lock") << QStringList{QStringLiteral("us")} << false << hold(NumLock);
        QTest::newRow("Num Lock pressed three times")
            << QStringList{QStringLiteral("us")} << false << hold(NumLock) + hold(NumLock) + hold(NumLock);
        // With Caps Lock on, the server unlocks it on the key's release.
        QTest::newRow("Caps Lock on, held 0.05 s")
            << QStringList{QStringLiteral("us")} << true << hold(CapsLock, 50);
        QTest::newRow("Caps Lock on, held 0.4 s")
            << QStringList{QStringLiteral("us")} << true << hold(CapsLock, 400);
    }
    void layoutAndLocksKeptWhileCleaning()
    {
        QFETCH(QStringList, layout);
        QFETCH(bool, capsLockAtStart);
        QFETCH(Strokes, strokes);
        QVERIFY(setxkbmap(layout));
        peer.setCapsLock(capsLockAtStart);
        const LockState atStart = peer.lockState();
        QCOMPARE(atStart.group, 0);

        delegate().start();
        QVERIFY(eventTap);
        for (const Stroke &stroke : strokes) {
            typist.sendKey(stroke.key, stroke.down);
            if (stroke.pauseMs > 0)
                QTest::qWait(stroke.pauseMs);
        }
        QElapsedTimer sinceLastKey;
        sinceLastKey.start();
        while (peer.lockState() != atStart && sinceLastKey.elapsed() < 150)
            QTest::qWait(2);
        const LockState afterKeys = peer.lockState();
        QVERIFY2(afterKeys == atStart, qPrintable(QStringLiteral("locks %1, group %2 after %3 ms")
                                                      .arg(afterKeys.modifiers)
                                                      .arg(afterKeys.group)
                                                      .arg(sinceLastKey.elapsed())));

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(!eventTap);
        QCOMPARE(peer.lockState(), atStart);
        // Past the guard's last re-check, nothing has moved.
        QTest::qWait(200);
        QCOMPARE(peer.lockState(), atStart);
    }

    // The keys marked K, E, L and P unlock whatever layout is active: in a
    // layout of another script they count as the letters they type in the
    // keymap's Latin layout, before or after it. The boxes light as they go.
    // Dvorak types the word by its characters, on other keys.
    void unlockWordInEveryLayout_data()
    {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("byCharacter");
        QTest::newRow("us") << "us" << 0 << false;
        QTest::newRow("de") << "de" << 0 << false;
        QTest::newRow("fr") << "fr" << 0 << false;
        QTest::newRow("dvorak") << "us(dvorak)" << 0 << true;
        for (const char *other : {"ru", "gr", "il", "ua"}) {
            const QString name = QString::fromLatin1(other);
            QTest::addRow("%s first", other) << name + QStringLiteral(",us") << 0 << false;
            QTest::addRow("%s second", other) << QStringLiteral("us,") + name << 1 << false;
        }
    }
    void unlockWordInEveryLayout()
    {
        QFETCH(QString, layouts);
        QFETCH(int, group);
        QFETCH(bool, byCharacter);
        const QStringList layoutArguments =
            layouts.contains(u'(')
                ? QStringList{QStringLiteral("-layout"), layouts.section(u'(', 0, 0),
                              QStringLiteral("-variant"), layouts.section(u'(', 1).chopped(1)}
                : QStringList{QStringLiteral("-layout"), layouts};
        QVERIFY(setxkbmap(layoutArguments));
        peer.setLockState({0, std::uint8_t(group)});
        QTRY_COMPARE(peer.lockState().group, group);

        delegate().start();
        QVERIFY(eventTap);
        // Keycodes of the evdev keymap: the keys marked K, E, L, P.
        const std::uint8_t marked[] = {45, 26, 46, 33};
        for (int i = 0; i < 4; ++i) {
            if (byCharacter) {
                typist.key(xpeer::keysymOf(exitWord().at(i)));
                typist.sync();
            } else {
                typist.sendKey(marked[i], true);
                typist.sendKey(marked[i], false);
            }
            if (i == 3)
                break;
            QTRY_VERIFY2(!delegate().shadeWindows().isEmpty() &&
                             qobject_cast<ShadeView *>(delegate().shadeWindows().first())->matched() == i + 1,
                         qPrintable(QStringLiteral("after key %1 the record is \"%2\"")
                                        .arg(i + 1)
                                        .arg(delegate().typedCharacters())));
        }
        QTRY_VERIFY2(!eventTap, qPrintable(delegate().typedCharacters()));
    }

    // Every key that is no modifier gives a character and so breaks a
    // partial word, arrows and function keys too; modifier keys give none.
    void keysBetweenTheLetters_data()
    {
        QTest::addColumn<std::uint32_t>("between");
        QTest::addColumn<bool>("unlocks");
        QTest::newRow("left arrow") << std::uint32_t(0xff51) << false;
        QTest::newRow("F1") << std::uint32_t(0xffbe) << false;
        QTest::newRow("Page Down") << std::uint32_t(0xff56) << false;
        QTest::newRow("Home") << std::uint32_t(0xff50) << false;
        QTest::newRow("Shift") << keysym::shiftL << true;
    }
    void keysBetweenTheLetters()
    {
        QFETCH(std::uint32_t, between);
        QFETCH(bool, unlocks);
        delegate().start();
        QVERIFY(eventTap);
        typist.type(QStringLiteral("ke"));
        typist.key(between);
        typist.type(QStringLiteral("lp"));
        if (unlocks) {
            QTRY_VERIFY(!eventTap);
            return;
        }
        QTRY_COMPARE(delegate().typedCharacters().right(2), QStringLiteral("lp"));
        QCOMPARE(delegate().typedCharacters().size(), 4);
        QVERIFY(eventTap);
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
