// The pointer while the tap holds it: detached it stays where it was, the
// hidden cursor is blank on the grab, and both come back at the end.

#include "platform/input.h"

#include "TapRecorder.h"
#include "support/XTypist.h"

#include <QApplication>
#include <QtTest>

using xpeer::XPeer;
using xpeer::XTypist;

class TestX11Pointer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detached_data();
    void detached();
    void reEnabledTapStaysDetached();
    void cursor_data();
    void cursor();
};

void TestX11Pointer::detached_data()
{
    QTest::addColumn<bool>("beforeTap");
    QTest::newRow("detached after the tap") << false;
    // The program never does this, but the wish must not be lost.
    QTest::newRow("detached before the tap") << true;
}

void TestX11Pointer::detached()
{
    QFETCH(bool, beforeTap);
    auto control = platform::createInputControl();
    TapRecorder recorder;
    XTypist client;
    client.moveTo(200, 150);

    if (beforeTap)
        control->associateMouseAndCursorPosition(false);
    auto tap = control->tapCreate(&TapRecorder::callback, &recorder);
    QVERIFY(tap);
    if (!beforeTap)
        control->associateMouseAndCursorPosition(false);

    client.moveTo(900, 600);
    QCOMPARE(client.pointerPosition(), QPoint(200, 150));

    control->associateMouseAndCursorPosition(true);
    client.moveTo(900, 600);
    QCOMPARE(client.pointerPosition(), QPoint(900, 600));
    control->invalidate(*tap);
    client.moveTo(300, 700);
    QCOMPARE(client.pointerPosition(), QPoint(300, 700));

    // Attached again before the next tap: that tap leaves the pointer free.
    tap = control->tapCreate(&TapRecorder::callback, &recorder);
    QVERIFY(tap);
    client.moveTo(500, 500);
    QCOMPARE(client.pointerPosition(), QPoint(500, 500));
}

void TestX11Pointer::reEnabledTapStaysDetached()
{
    auto control = platform::createInputControl();
    TapRecorder recorder;
    XTypist client;
    client.moveTo(100, 100);
    auto tap = control->tapCreate(&TapRecorder::callback, &recorder);
    QVERIFY(tap);
    control->associateMouseAndCursorPosition(false);
    control->tapEnable(*tap, false);
    client.moveTo(640, 400);
    control->tapEnable(*tap, true);
    client.moveTo(10, 10);
    QCOMPARE(client.pointerPosition(), QPoint(640, 400));
    control->invalidate(*tap);
    control->associateMouseAndCursorPosition(true);
    client.moveTo(10, 10);
    QCOMPARE(client.pointerPosition(), QPoint(10, 10));
}

void TestX11Pointer::cursor_data()
{
    QTest::addColumn<bool>("beforeTap");
    QTest::newRow("hidden after the tap") << false;
    QTest::newRow("hidden before the tap") << true;
}

void TestX11Pointer::cursor()
{
    QFETCH(bool, beforeTap);
    auto control = platform::createInputControl();
    TapRecorder recorder;
    XPeer client;
    // The cursor is set by the tap's connection and read on this one: the
    // server may answer this one first, hence the waiting checks.
    QTRY_VERIFY(!client.cursorIsBlank());

    if (beforeTap)
        control->hideCursor();
    auto tap = control->tapCreate(&TapRecorder::callback, &recorder);
    QVERIFY(tap);
    if (!beforeTap)
        control->hideCursor();
    QTRY_VERIFY(client.cursorIsBlank());

    control->unhideCursor();
    QTRY_VERIFY(!client.cursorIsBlank());

    // Hidden at the end of the tap, as the program's stop order has it.
    control->hideCursor();
    QTRY_VERIFY(client.cursorIsBlank());
    control->tapEnable(*tap, false);
    control->invalidate(*tap);
    control->unhideCursor();
    tap.reset();
    QTRY_VERIFY(!client.cursorIsBlank());
}

QTEST_MAIN(TestX11Pointer)
#include "tst_x11pointer.moc"
