// The pointer while input is held: detached it stays where it was, the
// hidden cursor is blank on the grab, and both come back at the end. A grab
// the server ends behind the hold's back is reported and taken again.

#include "platform/input.h"

#include "HoldRecorder.h"
#include "support/XTypist.h"

#include "support/Xcb.h"

#include <QApplication>
#include <QTest>

using xpeer::alreadyGrabbed;
using xpeer::XPeer;
using xpeer::XTypist;

namespace {

// The hold's 1×1 input-only confinement window, found as any client could.
xcb_window_t confinementWindow(const XPeer &client)
{
    xcb_connection_t *c = client.connection();
    for (xcb_window_t window : client.stackingOrder()) {
        xpeer::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        xpeer::Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (attributes && geometry && attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width == 1 && geometry->height == 1)
            return window;
    }
    return XCB_NONE;
}

} // namespace

class TestX11Pointer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detached_data();
    void detached();
    void reEnabledTapStaysDetached();
    void grabEndedByTheServerIsTakenAgain_data();
    void grabEndedByTheServerIsTakenAgain();
    void grabEndedAsTheWatchdogFreesIsNotTakenAgain();
    void pointerHeldAfterARefusedGrab();
    void cursor_data();
    void cursor();
};

void TestX11Pointer::detached_data()
{
    QTest::addColumn<bool>("beforeTap");
    QTest::newRow("detached after the hold") << false;
    // The program never does this, but the wish must not be lost.
    QTest::newRow("detached before the hold") << true;
}

void TestX11Pointer::detached()
{
    QFETCH(bool, beforeTap);
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XTypist client;
    client.moveTo(200, 150);

    if (beforeTap)
        control->keepPointerStill(true);
    auto hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    if (!beforeTap)
        control->keepPointerStill(true);

    client.moveTo(900, 600);
    QCOMPARE(client.pointerPosition(), QPoint(200, 150));

    control->keepPointerStill(false);
    client.moveTo(900, 600);
    QCOMPARE(client.pointerPosition(), QPoint(900, 600));
    hold.reset();
    client.moveTo(300, 700);
    QCOMPARE(client.pointerPosition(), QPoint(300, 700));

    // Attached again before the next hold: that hold leaves the pointer free.
    hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    client.moveTo(500, 500);
    QCOMPARE(client.pointerPosition(), QPoint(500, 500));
}

void TestX11Pointer::reEnabledTapStaysDetached()
{
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XTypist client;
    client.moveTo(100, 100);
    auto hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    control->keepPointerStill(true);
    hold->release();
    client.moveTo(640, 400);
    hold->takeAgain();
    client.moveTo(10, 10);
    QCOMPARE(client.pointerPosition(), QPoint(640, 400));
    hold.reset();
    control->keepPointerStill(false);
    client.moveTo(10, 10);
    QCOMPARE(client.pointerPosition(), QPoint(10, 10));
}

void TestX11Pointer::grabEndedByTheServerIsTakenAgain_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("confinement window unmapped") << false;
    QTest::newRow("confinement window destroyed") << true;
}

void TestX11Pointer::grabEndedByTheServerIsTakenAgain()
{
    // Any client may unmap or destroy any window; the server then ends the
    // pointer grab confined to it.
    QFETCH(bool, destroy);
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    std::unique_ptr<platform::InputHold> hold;
    recorder.react = [&](std::uint32_t type) {
        if (type == platform::HoldSwitchedOff && hold)
            hold->takeAgain();
    };
    XTypist client;
    client.moveTo(200, 150);
    hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    control->keepPointerStill(true);
    const xcb_window_t window = confinementWindow(client);
    QVERIFY(window != XCB_NONE);

    if (destroy)
        xcb_destroy_window(client.connection(), window);
    else
        xcb_unmap_window(client.connection(), window);
    client.sync();

    QTRY_COMPARE(recorder.types().count(platform::HoldSwitchedOff), 1);
    // Taken again detached, where the pointer was.
    QVERIFY(confinementWindow(client) != XCB_NONE);
    client.moveTo(900, 600);
    QCOMPARE(client.pointerPosition(), QPoint(200, 150));
    QCOMPARE(client.grabPointer(), alreadyGrabbed);
    QCOMPARE(client.grabKeyboard(), alreadyGrabbed);
    hold.reset();
    control->keepPointerStill(false);
}

void TestX11Pointer::grabEndedAsTheWatchdogFreesIsNotTakenAgain()
{
    // The watchdog kills the hold's connection while the program stands
    // still; on a desktop the server's ending of the grabs reaches that
    // connection before its end does. Running again, the program hears of a
    // grab that ended, asks for input again, and must then learn that the
    // watchdog freed it rather than taking it behind the user's back.
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    std::unique_ptr<platform::InputHold> hold;
    bool takenAgain = false;
    recorder.react = [&](std::uint32_t type) {
        if (type == platform::HoldSwitchedOff && hold)
            takenAgain = hold->takeAgain();
    };
    XTypist client;
    hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    control->keepPointerStill(true);
    const xcb_window_t window = confinementWindow(client);
    QVERIFY(window != XCB_NONE);

    // Both before the hold reads a thing, as while the program is stopped.
    xcb_unmap_window(client.connection(), window);
    xcb_kill_client(client.connection(), window);
    client.sync();

    QTRY_VERIFY(hold->wasFreed());
    QVERIFY(!takenAgain);
    QVERIFY(!hold->takeAgain());
    QTest::qWait(200);
    QCOMPARE(client.grabKeyboard(), xpeer::grabGranted);
    QCOMPARE(client.grabPointer(), xpeer::grabGranted);
    client.ungrabAll();
    hold.reset();
    control->keepPointerStill(false);
}

void TestX11Pointer::pointerHeldAfterARefusedGrab()
{
    // The server lets go of a pointer grab's confinement whenever another
    // client asks for the pointer grab, even when it refuses that client.
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XTypist client;
    client.moveTo(200, 150);
    auto hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    control->keepPointerStill(true);

    QCOMPARE(client.grabPointer(), alreadyGrabbed);
    client.moveTo(900, 600);
    QTRY_COMPARE(client.pointerPosition(), QPoint(200, 150));
    client.moveTo(700, 500);
    QCOMPARE(client.pointerPosition(), QPoint(200, 150));
    hold.reset();
    control->keepPointerStill(false);
}

void TestX11Pointer::cursor_data()
{
    QTest::addColumn<bool>("beforeTap");
    QTest::newRow("hidden after the hold") << false;
    QTest::newRow("hidden before the hold") << true;
}

void TestX11Pointer::cursor()
{
    QFETCH(bool, beforeTap);
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XPeer client;
    // The cursor is set by the hold's connection and read on this one: the
    // server may answer this one first, hence the waiting checks.
    QTRY_VERIFY(!client.cursorIsBlank());

    if (beforeTap)
        control->setCursorHidden(true);
    auto hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    if (!beforeTap)
        control->setCursorHidden(true);
    QTRY_VERIFY(client.cursorIsBlank());

    control->setCursorHidden(false);
    QTRY_VERIFY(!client.cursorIsBlank());

    // Hidden at the end of the hold, as the program's stop order has it.
    control->setCursorHidden(true);
    QTRY_VERIFY(client.cursorIsBlank());
    hold->release();
    hold.reset();
    control->setCursorHidden(false);
    hold.reset();
    QTRY_VERIFY(!client.cursorIsBlank());
}

QTEST_MAIN(TestX11Pointer)
#include "tst_x11pointer.moc"
