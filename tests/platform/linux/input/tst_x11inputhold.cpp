// What the hold delivers: every key, button, motion and scroll read from the
// grabs, with the handler's type numbers and the key's characters in the active
// layout; nothing reaches any other client; delivery goes on while modal
// loops run and survives a handler that ends the hold.

#include "platform/input.h"

#include "HoldRecorder.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

using platform::EventType;
using xpeer::XTypist;
using xpeer::XWitness;

namespace {

// Keycodes of the evdev keymap that Xvfb uses.
enum Key : int {
    Return = 36,
    ControlL = 37,
    A = 38,
    K = 45,
    Apostrophe = 48,
    ShiftL = 50,
    AltL = 64,
    CapsLock = 66,
    F1 = 67,
    AltR = 108,
    KeypadLeft = 83,
    Left = 113,
    PageDown = 117,
    SuperL = 133,
    Q = 24,
};

// Positive numbers press a key (or button), negative ones release it; 0 moves the pointer.
using Steps = QList<int>;
using Types = QList<std::uint32_t>;

bool setLayout(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), args) == 0;
}

struct Cleaning {
    std::unique_ptr<platform::InputControl> control = platform::createInputControl();
    HoldRecorder recorder;
    std::unique_ptr<platform::InputHold> hold;

    bool start()
    {
        hold = control->holdInput(recorder.handler());
        return hold != nullptr;
    }
    void stop() { hold.reset(); }
};

} // namespace

class TestX11InputHold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void keys_data();
    void keys();
    void pointer_data();
    void pointer();
    void nothingReachesOtherClients();
    void deliveredWhileModalLoopRuns_data();
    void deliveredWhileModalLoopRuns();
    void eventsQueuedDuringRepliesAreDelivered();
    void locksChangedElsewhereAreHandled();
    void handlerMayEndTheHold();
};

void TestX11InputHold::cleanup()
{
    QVERIFY(setLayout({QStringLiteral("-option"), QString(), QStringLiteral("us")}));
    XTypist client;
    if (client.capsLockOn()) {
        client.sendKey(CapsLock, true);
        client.sendKey(CapsLock, false);
    }
}

void TestX11InputHold::keys_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Types>("types");
    QTest::addColumn<QStringList>("characters");
    const QStringList us{QStringLiteral("us")};

    QTest::newRow("plain letter") << us << Steps{A, -A} << Types{10, 11} << QStringList{"a", "a"};
    QTest::newRow("shift gives upper case")
        << us << Steps{ShiftL, A, -A, -ShiftL} << Types{12, 10, 11, 11} << QStringList{"", "A", "A", ""};
    QTest::newRow("control is ignored")
        << us << Steps{ControlL, K, -K, -ControlL} << Types{12, 10, 11, 11} << QStringList{"", "k", "k", ""};
    QTest::newRow("alt is ignored") << us << Steps{AltL, K, -K, -AltL} << Types{12, 10, 11, 11}
                                    << QStringList{"", "k", "k", ""};
    // Held by the hold, the keyboard keeps a state of its own: its Caps Lock
    // gives upper case, and changes nothing for other programs.
    QTest::newRow("caps lock on and off")
        << us << Steps{CapsLock, -CapsLock, A, -A, CapsLock, -CapsLock, A, -A}
        << Types{12, 11, 10, 11, 12, 11, 10, 11} << QStringList{"", "", "A", "A", "", "", "a", "a"};
    QTest::newRow("super is a modifier")
        << us << Steps{SuperL, -SuperL} << Types{12, 11} << QStringList{"", ""};
    // Keys without text give the function-key characters of macOS.
    QTest::newRow("function key") << us << Steps{F1, -F1} << Types{10, 11} << QStringList{"\uF704", "\uF704"};
    QTest::newRow("arrow") << us << Steps{Left, -Left} << Types{10, 11} << QStringList{"\uF702", "\uF702"};
    QTest::newRow("page down") << us << Steps{PageDown, -PageDown} << Types{10, 11}
                               << QStringList{"\uF72D", "\uF72D"};
    QTest::newRow("keypad arrow, Num Lock off")
        << us << Steps{KeypadLeft, -KeypadLeft} << Types{10, 11} << QStringList{"\uF702", "\uF702"};
    QTest::newRow("return") << us << Steps{Return, -Return} << Types{10, 11} << QStringList{"\r", "\r"};
    QTest::newRow("dead key has no characters")
        << QStringList{"us", "-variant", "intl"} << Steps{Apostrophe, -Apostrophe} << Types{10, 11}
        << QStringList{"", ""};
    // A layout toggle brushed while the hold runs changes no characters.
    QTest::newRow("layout toggle") << QStringList{"-layout", "us,ru", "-option", "grp:alt_shift_toggle"}
                                   << Steps{AltL, ShiftL, -ShiftL, -AltL, K, -K}
                                   << Types{12, 12, 11, 11, 10, 11} << QStringList{"", "", "", "", "k", "k"};
    QTest::newRow("Cyrillic letter") << QStringList{"ru"} << Steps{A, -A} << Types{10, 11}
                                     << QStringList{"ф", "ф"};
    QTest::newRow("Cyrillic upper case") << QStringList{"ru"} << Steps{ShiftL, K, -K, -ShiftL}
                                         << Types{12, 10, 11, 11} << QStringList{"", "Л", "Л", ""};
    // AltGr is a level shift, not Alt: its characters stay.
    QTest::newRow("AltGr level three") << QStringList{"de"} << Steps{AltR, Q, -Q, -AltR}
                                       << Types{12, 10, 11, 11} << QStringList{"", "@", "@", ""};
}

void TestX11InputHold::keys()
{
    QFETCH(QStringList, layout);
    QFETCH(Steps, steps);
    QFETCH(Types, types);
    QFETCH(QStringList, characters);

    Cleaning cleaning;
    QVERIFY(cleaning.start());
    // The layout changes while the hold runs: it must follow.
    QVERIFY(setLayout(layout));
    XTypist client;
    QSet<int> down;
    for (int step : steps) {
        client.sendKey(static_cast<std::uint8_t>(std::abs(step)), step > 0);
        if (step > 0)
            down.insert(step);
        else
            down.remove(-step);
    }

    QTRY_COMPARE(cleaning.recorder.types(), types);
    QStringList seen;
    for (const HoldRecorder::Event &event : cleaning.recorder.events) {
        seen.append(event.characters);
        QCOMPARE(event.eventType, event.type);
    }
    QCOMPARE(seen, characters);
    cleaning.stop();
    // Leave no key down for the next row.
    for (int key : down)
        client.sendKey(static_cast<std::uint8_t>(key), false);
}

void TestX11InputHold::pointer_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Types>("types");

    QTest::newRow("left click") << Steps{1, -1} << Types{1, 2};
    QTest::newRow("right click") << Steps{3, -3} << Types{3, 4};
    QTest::newRow("middle click") << Steps{2, -2} << Types{25, 26};
    QTest::newRow("back button") << Steps{8, -8} << Types{25, 26};
    QTest::newRow("scroll up and down") << Steps{4, -4, 5, -5} << Types{22, 22};
    QTest::newRow("scroll sideways") << Steps{6, -6, 7, -7} << Types{22, 22};
    QTest::newRow("move") << Steps{0} << Types{5};
    QTest::newRow("left drag") << Steps{1, 0, -1} << Types{1, 6, 2};
    QTest::newRow("right drag") << Steps{3, 0, -3} << Types{3, 7, 4};
    QTest::newRow("middle drag") << Steps{2, 0, -2} << Types{25, 27, 26};
}

void TestX11InputHold::pointer()
{
    QFETCH(Steps, steps);
    QFETCH(Types, types);

    XTypist client;
    client.moveTo(100, 100);
    Cleaning cleaning;
    QVERIFY(cleaning.start());
    int x = 100;
    for (int step : steps)
        if (step == 0)
            client.moveTo(x += 50, 200);
        else
            client.sendButton(static_cast<std::uint8_t>(std::abs(step)), step > 0);
    QTRY_COMPARE(cleaning.recorder.types(), types);
    for (const HoldRecorder::Event &event : cleaning.recorder.events) {
        QVERIFY(event.characters.isEmpty());
        QCOMPARE(event.eventType, event.type);
    }
}

void TestX11InputHold::nothingReachesOtherClients()
{
    // Covers the whole screen, so every click and move lands on it.
    XWitness witness(QRect(0, 0, 1280, 800));
    XTypist client;
    client.moveTo(300, 300);
    QVERIFY(witness.collect().total() > 0); // the witness does hear input
    witness.reset();

    Cleaning cleaning;
    QVERIFY(cleaning.start());
    client.sendKey(A, true);
    client.sendKey(A, false);
    client.sendButton(1, true);
    client.sendButton(1, false);
    client.moveTo(400, 400);
    client.sendButton(4, true);
    client.sendButton(4, false);
    QTRY_COMPARE(cleaning.recorder.types(), (Types{10, 11, 1, 2, 5, 22}));
    QCOMPARE(witness.collect().total(), 0);

    cleaning.stop();
    client.sendKey(A, true);
    client.sendKey(A, false);
    QTRY_VERIFY(witness.collect().total() > 0);
}

void TestX11InputHold::deliveredWhileModalLoopRuns_data()
{
    QTest::addColumn<bool>("menu");
    QTest::newRow("message box") << false;
    QTest::newRow("menu") << true;
}

void TestX11InputHold::deliveredWhileModalLoopRuns()
{
    QFETCH(bool, menu);
    Cleaning cleaning;
    QVERIFY(cleaning.start());
    bool insideModalLoop = false;
    cleaning.recorder.react = [&](std::uint32_t) {
        insideModalLoop =
            QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
    };
    XTypist client;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Text"));
    QMenu popup;
    popup.addAction(QStringLiteral("Item"));

    QTimer::singleShot(100, this, [&] {
        client.sendKey(A, true);
        client.sendKey(A, false);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (cleaning.recorder.events.size() >= 2 || elapsed.elapsed() > 10000) {
            box.done(0);
            popup.close();
        }
    });
    closer.start(20);
    if (menu)
        popup.exec(QPoint(50, 50));
    else
        box.exec();
    closer.stop();

    QCOMPARE(cleaning.recorder.types(), (Types{10, 11}));
    QVERIFY(insideModalLoop);
}

void TestX11InputHold::eventsQueuedDuringRepliesAreDelivered()
{
    Cleaning cleaning;
    QVERIFY(cleaning.start());
    XTypist client;
    client.sendKey(K, true);
    // The key press now waits on the hold's socket. Detaching the pointer
    // asks the server for the pointer position on that connection, which
    // moves the key press into xcb's queue where the socket notifier no
    // longer sees it.
    cleaning.control->keepPointerStill(true);
    QTRY_COMPARE(cleaning.recorder.types(), Types{10});
    QCOMPARE(cleaning.recorder.events.first().characters, QStringLiteral("k"));
    cleaning.control->keepPointerStill(false);
    client.sendKey(K, false);
    QTRY_COMPARE(cleaning.recorder.types(), (Types{10, 11}));
}

void TestX11InputHold::locksChangedElsewhereAreHandled()
{
    // Another program, or a keyboard the hold could not take, changes the
    // locks and the layout: the hold puts the layout and every lock but Caps
    // Lock back at once, and reports the change as a modifier change, so
    // that the caps-lock guard can look.
    QVERIFY(setLayout({QStringLiteral("-layout"), QStringLiteral("us,ru")}));
    XTypist other;
    const xpeer::LockState atStart = other.lockState();
    Cleaning cleaning;
    QVERIFY(cleaning.start());
    other.setLockState({std::uint8_t(XCB_MOD_MASK_LOCK | other.numLockMask()), 1});
    QTRY_COMPARE(other.lockState(),
                 (xpeer::LockState{std::uint8_t(atStart.modifiers | XCB_MOD_MASK_LOCK), 0}));
    QVERIFY(cleaning.recorder.types().contains(EventType::FlagsChanged));
    cleaning.stop();
}

void TestX11InputHold::handlerMayEndTheHold()
{
    // The unlock word ends cleaning from inside the handler: the hold is
    // destroyed while it is still reading its events.
    Cleaning cleaning;
    QVERIFY(cleaning.start());
    cleaning.recorder.react = [&](std::uint32_t type) {
        if (type == EventType::KeyDown)
            cleaning.stop();
    };
    XTypist client;
    client.sendKey(K, true);
    client.sendKey(K, false);
    client.sendKey(A, true);
    client.sendKey(A, false);
    QTRY_VERIFY(!cleaning.hold);
    QTest::qWait(100);
    QCOMPARE(cleaning.recorder.types(), Types{10});
    QCOMPARE(client.grabKeyboard(), xpeer::grabGranted);
    QCOMPARE(client.grabPointer(), xpeer::grabGranted);
}

QTEST_MAIN(TestX11InputHold)
#include "tst_x11inputhold.moc"
