// The hold below the display server, on the kernel's own devices: while it is
// enabled another reader of a device (the display server's place) reads
// nothing and the handler gets everything with its type numbers; keys
// come as characters of the session's layout; devices plugged in meanwhile
// are taken, unplugged ones let go; a device someone else holds is waited
// for a moment, then everything is rolled back; a key held down when the hold
// begins is let up for the display server first.

#include "DeviceLights.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"
#include "platform/linux/input/evdev/EvdevInputHold.h"

#include "platform/linux/input/HoldRecorder.h"
#include "support/GuestWait.h"
#include "support/vm/UinputDevice.h"

#include <QProcess>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using platform::EvdevInputControl;
using vmtest::capsLockLed;
using vmtest::DeviceReader;
using vmtest::setLed;
using vmtest::UinputDevice;

using Action = std::function<void(UinputDevice &)>;
Q_DECLARE_METATYPE(Action)

namespace {

// A hold as the program makes it.
struct RunningHold {
    std::unique_ptr<platform::InputHold> hold;

    RunningHold(EvdevInputControl &input, HoldRecorder &recorder) : hold(input.holdInput(recorder.handler()))
    {
    }
    void end() { hold.reset(); }
    QStringList held() const { return static_cast<platform::EvdevInputHold &>(*hold).heldDevices(); }
};

// What a Wayland compositor reads the devices through: libinput, which keeps
// its own account of the keys that are down.
class LibinputWitness {
public:
    explicit LibinputWitness(const QStringList &nodes)
    {
        QStringList arguments{QStringLiteral("-oL"), QStringLiteral("libinput"),
                              QStringLiteral("debug-events"), QStringLiteral("--show-keycodes")};
        for (const QString &node : nodes)
            arguments << QStringLiteral("--device") << node;
        process_.start(QStringLiteral("stdbuf"), arguments);
    }
    ~LibinputWitness()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool isRunning() { return process_.waitForStarted(); }
    // How often it has printed `what` so far ("DEVICE_ADDED", "KEY_ENTER (28) pressed").
    qsizetype count(const char *what)
    {
        process_.waitForReadyRead(20);
        heard_ += process_.readAllStandardOutput();
        return heard_.count(what);
    }

private:
    QProcess process_;
    QByteArray heard_;
};

} // namespace

class TestEvdevInputHold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void heldDeviceReachesOnlyTheTap_data();
    void heldDeviceReachesOnlyTheTap();
    void libinputHearsNothingWhileHeld();
    void keyHeldAtStartIsLetUpFirst_data();
    void keyHeldAtStartIsLetUpFirst();
    void deviceTakenElsewhereWhileKeysAreWaitedFor();
    void keysAreTheLayoutsCharacters_data();
    void keysAreTheLayoutsCharacters();
    void capsLockIsReadFromTheLed();
    void devicePluggedInIsTakenAtOnce_data();
    void devicePluggedInIsTakenAtOnce();
    void deviceUnpluggedIsLetGo();
    void deviceHeldElsewhere_data();
    void deviceHeldElsewhere();
};

void TestEvdevInputHold::heldDeviceReachesOnlyTheTap_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QList<std::uint32_t>>("types");
    using K = UinputDevice::Kind;
    QTest::newRow("key") << int(K::keyboard) << Action([](UinputDevice &d) { d.tapKey(KEY_K); })
                         << QList<std::uint32_t>{platform::KeyDown, platform::KeyUp};
    QTest::newRow("modifier key") << int(K::keyboard)
                                  << Action([](UinputDevice &d) { d.tapKey(KEY_LEFTCTRL); })
                                  << QList<std::uint32_t>{platform::FlagsChanged, platform::KeyUp};
    // Twice: whoever reads it afterwards (the console) ends where it began.
    QTest::newRow("caps lock") << int(K::keyboard) << Action([](UinputDevice &d) {
        d.tapKey(KEY_CAPSLOCK);
        d.tapKey(KEY_CAPSLOCK);
    })
                               << QList<std::uint32_t>{platform::FlagsChanged, platform::KeyUp,
                                                       platform::FlagsChanged, platform::KeyUp};
    QTest::newRow("motion") << int(K::mouse) << Action([](UinputDevice &d) { d.move(5, -3); })
                            << QList<std::uint32_t>{platform::MouseMoved};
    QTest::newRow("right click") << int(K::mouse) << Action([](UinputDevice &d) { d.click(BTN_RIGHT); })
                                 << QList<std::uint32_t>{platform::RightMouseDown, platform::RightMouseUp};
    QTest::newRow("middle click") << int(K::mouse) << Action([](UinputDevice &d) { d.click(BTN_MIDDLE); })
                                  << QList<std::uint32_t>{platform::OtherMouseDown, platform::OtherMouseUp};
    QTest::newRow("drag") << int(K::mouse) << Action([](UinputDevice &d) {
        d.key(BTN_LEFT, true);
        d.move(4, 4);
        d.key(BTN_LEFT, false);
    }) << QList<std::uint32_t>{platform::LeftMouseDown, platform::LeftMouseDragged, platform::LeftMouseUp};
    QTest::newRow("scroll") << int(K::mouse) << Action([](UinputDevice &d) { d.scroll(-1); })
                            << QList<std::uint32_t>{platform::ScrollWheel};
    QTest::newRow("touchpad") << int(K::touchpad) << Action([](UinputDevice &d) {
        // The kernel passes on only values that changed.
        static int position = 100;
        position += 50;
        d.send(EV_ABS, ABS_X, position);
        d.send(EV_ABS, ABS_Y, position);
        d.sync();
    }) << QList<std::uint32_t>{platform::MouseMoved};
}

void TestEvdevInputHold::heldDeviceReachesOnlyTheTap()
{
    QFETCH(int, kind);
    QFETCH(Action, action);
    QFETCH(QList<std::uint32_t>, types);
    // A keyboard is always there: the hold wants one for the unlock word.
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    QVERIFY(keyboard);
    auto other = kind == int(UinputDevice::Kind::keyboard)
                     ? nullptr
                     : UinputDevice::create(UinputDevice::Kind(kind), "quellpad test pointer");
    UinputDevice &device = other ? *other : *keyboard;
    DeviceReader reader(device.node());
    QVERIFY(reader.isOpen());

    EvdevInputControl input;
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    QVERIFY2(running.hold, "the hold took nothing");
    QVERIFY(running.held().contains(device.node()));

    action(device);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.types(), types, guestWaitMs);
    QCOMPARE(reader.countEvents(150ms), 0);

    running.end();
    recorder.events.clear();
    action(device);
    QVERIFY(reader.hearsAny(500ms));
    QTest::qWait(50);
    QVERIFY(recorder.events.isEmpty());
}

void TestEvdevInputHold::libinputHearsNothingWhileHeld()
{
    // What a Wayland compositor reads the devices through.
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    LibinputWitness libinput({keyboard->node(), mouse->node()});
    QVERIFY2(libinput.isRunning(), "libinput is missing (libinput-tools)");
    QTRY_COMPARE_WITH_TIMEOUT(libinput.count("DEVICE_ADDED"), 2, guestWaitMs);
    const auto keysAndMotion = [&] {
        return libinput.count("KEYBOARD_KEY") + libinput.count("POINTER_MOTION") +
               libinput.count("POINTER_BUTTON");
    };

    EvdevInputControl input;
    HoldRecorder recorder;
    // As in the program, the control has been idle a moment before a start.
    QTest::qWait(100);
    QElapsedTimer start;
    start.start();
    RunningHold running(input, recorder);
    QVERIFY(running.hold);
    qInfo("hold created and enabled in %lld ms", start.elapsed());
    keyboard->type(QStringLiteral("kelp"));
    mouse->move(10, 10);
    mouse->click(BTN_LEFT);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed(), QStringLiteral("kelp"), guestWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.types().contains(platform::LeftMouseUp), guestWaitMs);
    QTest::qWait(300);
    QCOMPARE(keysAndMotion(), 0);

    running.end();
    keyboard->tapKey(KEY_K);
    mouse->move(10, 10);
    QTRY_VERIFY_WITH_TIMEOUT(libinput.count("KEYBOARD_KEY") > 0 && libinput.count("POINTER_MOTION") > 0,
                             guestWaitMs);
}

void TestEvdevInputHold::keyHeldAtStartIsLetUpFirst_data()
{
    QTest::addColumn<bool>("letUp"); // soon after the hold is made; else not while it waits
    QTest::newRow("let up after the start") << true;
    // The wait is bounded: the devices are taken all the same.
    QTest::newRow("held on") << false;
}

void TestEvdevInputHold::keyHeldAtStartIsLetUpFirst()
{
    QFETCH(bool, letUp);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    QVERIFY(keyboard);
    LibinputWitness compositor({keyboard->node()});
    QVERIFY2(compositor.isRunning(), "libinput is missing (libinput-tools)");
    QTRY_COMPARE_WITH_TIMEOUT(compositor.count("DEVICE_ADDED"), 1, guestWaitMs);
    // The Return that chose to start cleaning, still down.
    keyboard->key(KEY_ENTER, true);
    QTRY_COMPARE_WITH_TIMEOUT(compositor.count("KEY_ENTER (28) pressed"), 1, guestWaitMs);

    EvdevInputControl input;
    HoldRecorder recorder;
    QElapsedTimer sinceStart;
    sinceStart.start();
    RunningHold running(input, recorder);
    QVERIFY(running.hold);
    if (letUp) {
        keyboard->key(KEY_ENTER, false);
        QTRY_COMPARE_WITH_TIMEOUT(compositor.count("KEY_ENTER (28) released"), 1, guestWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(running.held().contains(keyboard->node()), guestWaitMs);
    qInfo("keyboard held %lld ms after the start", sinceStart.elapsed());
    keyboard->type(QStringLiteral("kelp"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.typed().endsWith(QLatin1String("kelp")), guestWaitMs);
    QCOMPARE(compositor.count("KEY_K (37)"), 0);
    if (!letUp)
        keyboard->key(KEY_ENTER, false);
    running.end();

    if (letUp) {
        // The compositor knows the key is up, so its next press is a press.
        keyboard->tapKey(KEY_ENTER);
        QTRY_COMPARE_WITH_TIMEOUT(compositor.count("KEY_ENTER (28) pressed"), 2, guestWaitMs);
    }
}

void TestEvdevInputHold::deviceTakenElsewhereWhileKeysAreWaitedFor()
{
    // The hold came back enabled while it waited for the key; another
    // program takes a device meanwhile and keeps it. The lock cannot hold
    // input then, and must say so rather than go on as if it did.
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    keyboard->key(KEY_ENTER, true);
    EvdevInputControl input;
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    QVERIFY(running.hold);
    DeviceReader other(mouse->node());
    QVERIFY(other.grab(true));
    keyboard->key(KEY_ENTER, false);

    QTRY_VERIFY_WITH_TIMEOUT(recorder.types().contains(platform::HoldSwitchedOff), guestWaitMs);
    QVERIFY(running.hold->wasFreed());
    QVERIFY(running.held().isEmpty());
    // Asked again, it takes nothing: the keyboard types for everyone.
    QVERIFY(!running.hold->takeAgain());
    DeviceReader reader(keyboard->node());
    keyboard->tapKey(KEY_K);
    QVERIFY(reader.hearsAny(std::chrono::milliseconds(guestWaitMs)));
    other.grab(false);
}

void TestEvdevInputHold::keysAreTheLayoutsCharacters_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QList<int>>("keys"); // negative: that key's release
    QTest::addColumn<QString>("characters");
    QTest::addColumn<bool>("numLock"); // its light on when the hold begins
    const QList<int> kelp{KEY_K, -KEY_K, KEY_E, -KEY_E, KEY_L, -KEY_L, KEY_P, -KEY_P};
    QTest::newRow("us") << QByteArray("us") << kelp << QStringLiteral("kelp") << false;
    QTest::newRow("shift held") << QByteArray("us")
                                << QList<int>{KEY_LEFTSHIFT, KEY_K, -KEY_K, -KEY_LEFTSHIFT, KEY_E, -KEY_E}
                                << QStringLiteral("Ke") << false;
    QTest::newRow("control and alt ignored")
        << QByteArray("us")
        << QList<int>{KEY_LEFTCTRL, KEY_K, -KEY_K, -KEY_LEFTCTRL, KEY_LEFTALT, KEY_E, -KEY_E}
        << QStringLiteral("ke") << false;
    // The layout decides: on a French keyboard the key of a US "q" is "a".
    QTest::newRow("fr") << QByteArray("fr") << QList<int>{KEY_Q, -KEY_Q, KEY_W, -KEY_W}
                        << QStringLiteral("az") << false;
    QTest::newRow("de altgr") << QByteArray("de")
                              << QList<int>{KEY_RIGHTALT, KEY_Q, -KEY_Q, -KEY_RIGHTALT, KEY_Q}
                              << QStringLiteral("@q") << false;
    // The keypad types digits only with Num Lock on.
    QTest::newRow("keypad, num lock on")
        << QByteArray("us") << QList<int>{KEY_KP1, -KEY_KP1, KEY_KP7, -KEY_KP7} << QStringLiteral("17")
        << true;
    QTest::newRow("keypad, num lock off")
        << QByteArray("us") << QList<int>{KEY_KP1, -KEY_KP1, KEY_K, -KEY_K} << QStringLiteral("k") << false;
}

void TestEvdevInputHold::keysAreTheLayoutsCharacters()
{
    QFETCH(QByteArray, layout);
    QFETCH(QList<int>, keys);
    QFETCH(QString, characters);
    QFETCH(bool, numLock);
    qputenv("XKB_DEFAULT_LAYOUT", layout);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    QVERIFY(keyboard);
    setLed(keyboard->node(), LED_NUML, numLock);
    EvdevInputControl input;
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    QVERIFY(running.hold);
    for (int key : keys)
        keyboard->key(std::abs(key), key > 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed(), characters, guestWaitMs);
    qunsetenv("XKB_DEFAULT_LAYOUT");
}

void TestEvdevInputHold::capsLockIsReadFromTheLed()
{
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    QVERIFY(keyboard);
    EvdevInputControl input;
    const std::unique_ptr<platform::CapsLock> capsLock = input.openCapsLock();
    QVERIFY(capsLock);
    for (bool on : {true, false}) {
        setLed(keyboard->node(), LED_CAPSL, on);
        QCOMPARE(capsLock->isOn(), on);
    }

    // With the light on, the word comes in capitals; Caps Lock pressed while
    // the keyboard is held changes neither the light nor the letters.
    setLed(keyboard->node(), LED_CAPSL, true);
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    QVERIFY(running.hold);
    keyboard->tapKey(KEY_CAPSLOCK);
    keyboard->type(QStringLiteral("kelp"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed(), QStringLiteral("KELP"), guestWaitMs);
    capsLock->set(false);
    QVERIFY(capsLock->isOn());
    setLed(keyboard->node(), LED_CAPSL, false);
}

void TestEvdevInputHold::devicePluggedInIsTakenAtOnce_data()
{
    QTest::addColumn<int>("heldForMs"); // by another program first; 0: not at all
    QTest::newRow("free") << 0;
    // Asked for again until the other program lets go.
    QTest::newRow("held a moment elsewhere") << 300;
}

void TestEvdevInputHold::devicePluggedInIsTakenAtOnce()
{
    QFETCH(int, heldForMs);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    QVERIFY(keyboard);
    EvdevInputControl input;
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    QVERIFY(running.hold);

    auto plugged = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad plugged keyboard");
    QVERIFY(plugged);
    QElapsedTimer sincePlugged;
    sincePlugged.start();
    DeviceReader reader(plugged->node());
    // The hold hears of the device only once this test is back in the main
    // loop, so the other program is first.
    std::optional<DeviceReader> other;
    if (heldForMs > 0) {
        other.emplace(plugged->node());
        QVERIFY(other->grab(true));
        QTimer::singleShot(heldForMs, this, [&other] { other->grab(false); });
    }
    // Within a second on a desktop; udev's handling of the new device, which
    // comes first, is slower under emulation and the sanitizers.
    QTRY_VERIFY_WITH_TIMEOUT(running.held().contains(plugged->node()), 2000 + heldForMs);
    qInfo("plugged-in keyboard held after %lld ms", sincePlugged.elapsed());
    QVERIFY(sincePlugged.elapsed() >= heldForMs);
    plugged->type(QStringLiteral("kelp"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.typed(), QStringLiteral("kelp"), guestWaitMs);
    QCOMPARE(reader.countEvents(100ms), 0);
    if (other)
        QCOMPARE(other->countEvents(50ms), 0);
}

void TestEvdevInputHold::deviceUnpluggedIsLetGo()
{
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto unplugged = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad unplugged keyboard");
    QVERIFY(keyboard && unplugged);
    EvdevInputControl input;
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    QVERIFY(running.hold);
    QVERIFY(running.held().contains(unplugged->node()));
    const QString node = unplugged->node();

    // Gone in the middle of a key: the rest of the lock goes on.
    unplugged->send(EV_KEY, KEY_X, 1);
    unplugged->destroy();
    QTRY_VERIFY_WITH_TIMEOUT(!running.held().contains(node), guestWaitMs);
    keyboard->type(QStringLiteral("kelp"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.typed().endsWith(QLatin1String("kelp")), guestWaitMs);
    QVERIFY(running.held().contains(keyboard->node()));
}

void TestEvdevInputHold::deviceHeldElsewhere_data()
{
    QTest::addColumn<int>("heldFor"); // ms; -1: for good
    QTest::newRow("let go soon") << 200;
    QTest::newRow("held for good") << -1;
}

void TestEvdevInputHold::deviceHeldElsewhere()
{
    QFETCH(int, heldFor);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    DeviceReader holder(mouse->node());
    QVERIFY(holder.grab(true));
    std::thread release;
    if (heldFor >= 0) {
        release = std::thread([&holder, heldFor] {
            std::this_thread::sleep_for(std::chrono::milliseconds(heldFor));
            holder.grab(false);
        });
    }

    EvdevInputControl input;
    HoldRecorder recorder;
    RunningHold running(input, recorder);
    if (release.joinable())
        release.join();
    if (heldFor >= 0) {
        QVERIFY(running.hold);
        QVERIFY(running.held().contains(mouse->node()));
        return;
    }
    QVERIFY(!running.hold);
    QCOMPARE(input.holdFailure(), platform::HoldFailure::inputHeld);
    // Nothing stays taken: the keyboard types for everyone else.
    DeviceReader reader(keyboard->node());
    keyboard->tapKey(KEY_K);
    QVERIFY(reader.hearsAny(300ms));
    holder.grab(false);
}

QTEST_GUILESS_MAIN(TestEvdevInputHold)
#include "tst_evdevinputhold.moc"
