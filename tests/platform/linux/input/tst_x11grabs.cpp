// The hold's grabs: held while the hold is enabled, let go when it is not,
// waited for when someone else holds them, taken of devices that appear
// meanwhile, and released by the watchdog helper when input arrives that
// the stalled main thread does not serve.

#include "platform/input.h"

#include "HoldRecorder.h"
#include "support/XTypist.h"
#include "support/Xcb.h"

#include <QApplication>
#include <QMap>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <xcb/xinput.h>

using namespace std::chrono_literals;
using xpeer::alreadyGrabbed;
using xpeer::grabGranted;
using xpeer::XPeer;
using xpeer::XTypist;

class TestX11Grabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grabsFollowTheTap();
    void contention_data();
    void contention();
    void grabReleasedSoonIsWaitedFor();
    void watchdogReleasesStalledGrabs();
    void devicesThatAppearAreHeld();
};

namespace {

// The physical devices by name and whether each hangs off a master now:
// a held device floats free of it.
QMap<QByteArray, bool> devicesAttached(xcb_connection_t *c)
{
    QMap<QByteArray, bool> attached;
    xpeer::Reply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const QByteArray name(xcb_input_xi_device_info_name(it.data),
                              xcb_input_xi_device_info_name_length(it.data));
        if (it.data->type != XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD &&
            it.data->type != XCB_INPUT_DEVICE_TYPE_MASTER_POINTER)
            attached.insert(name, it.data->type != XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE);
    }
    return attached;
}

// A second master pair with XTEST devices of its own, as `xinput
// create-master` makes (each master of its own gets its own focus and grabs).
void addMaster(xcb_connection_t *c, const char *name)
{
    struct {
        xcb_input_add_master_t head;
        char name[8];
    } add{};
    add.head.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    add.head.len = sizeof add / 4;
    add.head.name_len = std::uint16_t(std::strlen(name));
    add.head.send_core = 1;
    add.head.enable = 1;
    std::memcpy(add.name, name, add.head.name_len);
    xcb_input_xi_change_hierarchy(c, 1, reinterpret_cast<xcb_input_hierarchy_change_t *>(&add));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

void TestX11Grabs::grabsFollowTheTap()
{
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XPeer other;
    QVERIFY(other.isUsable());

    auto hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    QCOMPARE(other.grabKeyboard(), alreadyGrabbed);
    QCOMPARE(other.grabPointer(), alreadyGrabbed);

    hold->release();
    QCOMPARE(other.grabKeyboard(), grabGranted);
    QCOMPARE(other.grabPointer(), grabGranted);

    hold->takeAgain();
    QCOMPARE(other.grabKeyboard(), alreadyGrabbed);
    QCOMPARE(other.grabPointer(), alreadyGrabbed);

    hold.reset();
    QCOMPARE(other.grabKeyboard(), grabGranted);
    QCOMPARE(other.grabPointer(), grabGranted);

    // Destroying a hold that takes input lets go just the same.
    hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    QCOMPARE(other.grabKeyboard(), alreadyGrabbed);
    hold.reset();
    QCOMPARE(other.grabKeyboard(), grabGranted);
    QCOMPARE(other.grabPointer(), grabGranted);
}

void TestX11Grabs::contention_data()
{
    QTest::addColumn<bool>("holdKeyboard");
    QTest::addColumn<bool>("holdPointer");
    QTest::newRow("keyboard held") << true << false;
    // The hold gets the keyboard first here and must give it back.
    QTest::newRow("pointer held") << false << true;
    QTest::newRow("both held") << true << true;
}

void TestX11Grabs::contention()
{
    QFETCH(bool, holdKeyboard);
    QFETCH(bool, holdPointer);
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XPeer holder;
    if (holdKeyboard)
        QCOMPARE(holder.holdKeyboard(), grabGranted);
    if (holdPointer)
        QCOMPARE(holder.holdPointer(), grabGranted);

    QVERIFY(!control->holdInput(recorder.handler()));

    holder.ungrabAll();
    XPeer third;
    QCOMPARE(third.grabKeyboard(), grabGranted);
    QCOMPARE(third.grabPointer(), grabGranted);
    QVERIFY(recorder.events.isEmpty());
}

void TestX11Grabs::grabReleasedSoonIsWaitedFor()
{
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    std::promise<bool> grabbed;
    std::thread holder([&grabbed] {
        XPeer client;
        const bool ok = client.holdKeyboard() == grabGranted && client.holdPointer() == grabGranted;
        grabbed.set_value(ok);
        std::this_thread::sleep_for(300ms);
        client.ungrabAll();
    });
    const bool holderGrabbed = grabbed.get_future().get();

    auto hold = control->holdInput(recorder.handler());
    holder.join();
    QVERIFY(holderGrabbed);
    QVERIFY(hold);
    XPeer other;
    QCOMPARE(other.grabKeyboard(), alreadyGrabbed);
    QCOMPARE(other.grabPointer(), alreadyGrabbed);
}

void TestX11Grabs::watchdogReleasesStalledGrabs()
{
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    std::unique_ptr<platform::InputHold> hold;
    // As the program's handler does: a hold switched off takes input again.
    recorder.react = [&](std::uint32_t type) {
        if (type == platform::HoldSwitchedOff && hold)
            hold->takeAgain();
    };
    hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    control->setCursorHidden(true);
    XTypist other;
    QTRY_VERIFY(other.cursorIsBlank());
    QCOMPARE(other.grabKeyboard(), alreadyGrabbed);

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> heldWhileNobodyTyped = false;
    std::atomic<bool> released = false;
    std::atomic<bool> cursorShown = false;
    std::atomic<std::int64_t> releasedAfterMs = -1;
    std::thread prober([&] {
        XTypist client;
        // Nobody types at first: nothing needs the main loop, nothing is freed.
        std::this_thread::sleep_for(300ms);
        heldWhileNobodyTyped = client.grabKeyboard() == alreadyGrabbed;
        const Clock::time_point typedAt = Clock::now();
        client.key(xpeer::keysymOf(QLatin1Char('a')));
        client.flush();
        while (Clock::now() - typedAt < 1500ms) {
            if (client.holdKeyboard() == grabGranted && client.holdPointer() == grabGranted) {
                releasedAfterMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typedAt).count();
                released = true;
                client.ungrabAll();
                cursorShown = !client.cursorIsBlank();
                return;
            }
            client.ungrabAll();
            std::this_thread::sleep_for(20ms);
        }
    });
    // The main thread hangs, as a stopped or stuck program would.
    QThread::msleep(2000);
    prober.join();
    QVERIFY(heldWhileNobodyTyped);
    QVERIFY2(released, "the grabs stayed while the main thread was stuck");
    // Freed no sooner than the second the main loop had to answer in.
    QVERIFY2(releasedAfterMs >= 950, qPrintable(QString::number(releasedAfterMs)));
    QVERIFY(cursorShown);
    QVERIFY(recorder.events.isEmpty());

    // Running again, the hold finds its connection gone: a switched-off
    // notice, and asked by the handler, it takes nothing back: to the user
    // the cleaning ended when input came back.
    QTRY_COMPARE(recorder.types().count(platform::HoldSwitchedOff), 1);
    const auto notice = std::find_if(recorder.events.cbegin(), recorder.events.cend(), [](const auto &event) {
        return event.type == platform::HoldSwitchedOff;
    });
    QCOMPARE(notice->eventType, std::uint32_t(platform::HoldSwitchedOff));
    QVERIFY(notice->characters.isEmpty());
    QVERIFY(hold->wasFreed());
    QTest::qWait(200);
    QCOMPARE(other.grabKeyboard(), xpeer::grabGranted);
    QCOMPARE(other.grabPointer(), xpeer::grabGranted);
    QVERIFY(!other.cursorIsBlank());
    // A main loop that runs is never taken for a stalled one, however much
    // is typed: a new hold hears no notice, and its grabs are read.
    hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    recorder.events.clear();
    for (int i = 0; i < 15; ++i) {
        other.key(xpeer::keysymOf(QLatin1Char('b')));
        QTest::qWait(100);
    }
    QTRY_COMPARE(recorder.types().count(platform::KeyDown), 15);
    QCOMPARE(recorder.types().count(platform::HoldSwitchedOff), 0);
    QCOMPARE(other.grabKeyboard(), alreadyGrabbed);

    hold.reset();
    control->setCursorHidden(false);
}

void TestX11Grabs::devicesThatAppearAreHeld()
{
    auto control = platform::createInputControl();
    HoldRecorder recorder;
    XPeer other;
    xpeer::Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        other.connection(), xcb_input_xi_query_version(other.connection(), 2, 2), nullptr));
    QVERIFY(version);
    auto hold = control->holdInput(recorder.handler());
    QVERIFY(hold);
    control->keepPointerStill(true);
    // Every physical device is held: none hangs off a master.
    QTRY_COMPARE(devicesAttached(other.connection()).values().count(true), 0);

    addMaster(other.connection(), "extra");
    QTRY_VERIFY(devicesAttached(other.connection()).contains("extra XTEST keyboard"));
    QTRY_COMPARE(devicesAttached(other.connection()).values().count(true), 0);

    // Given back, every device hangs off its master again.
    hold.reset();
    control->keepPointerStill(false);
    const QMap<QByteArray, bool> after = devicesAttached(other.connection());
    QCOMPARE(after.values().count(false), 0);
    QVERIFY(after.value("extra XTEST keyboard"));
}

QTEST_MAIN(TestX11Grabs)
#include "tst_x11grabs.moc"
