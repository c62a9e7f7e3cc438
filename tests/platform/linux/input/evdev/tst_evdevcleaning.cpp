// The program's own cleaning on the kernel's devices: the delegate starts the
// lock with the evdev input control (the rest of the platform faked), the
// devices then reach nobody else, the unlock word typed on a uinput keyboard
// ends it, and input flows again; Caps Lock on at the start still lets the
// word unlock, and Caps Lock pressed while cleaning leaves the light as it
// was, on every keyboard: the kernel sets the lights of the keyboards let go
// before each one that is let go after. In a Russian layout the word is
// typed on the keys marked with its letters.

#include "DeviceLights.h"
#include "main/shell/AppDelegate.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"

#include "support/FakePlatform.h"
#include "support/GuestWait.h"
#include "support/SignedInStore.h"
#include "support/vm/UinputDevice.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

using namespace std::chrono_literals;
using vmtest::capsLockLed;
using vmtest::DeviceReader;
using vmtest::setLed;
using vmtest::UinputDevice;

namespace {

} // namespace

class TestEvdevCleaning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unlockWordEndsCleaning_data();
    void unlockWordEndsCleaning();
};

void TestEvdevCleaning::unlockWordEndsCleaning_data()
{
    QTest::addColumn<bool>("capsLockAtStart");
    QTest::addColumn<bool>("capsLockPressed");
    QTest::addColumn<QByteArray>("layouts"); // the keymap's; empty: the system's
    QTest::newRow("plain") << false << false << QByteArray();
    QTest::newRow("caps lock on") << true << false << QByteArray();
    QTest::newRow("caps lock pressed while cleaning") << false << true << QByteArray();
    QTest::newRow("caps lock on and pressed") << true << true << QByteArray();
    QTest::newRow("russian layout active") << false << false << QByteArray("ru,us");
}

void TestEvdevCleaning::unlockWordEndsCleaning()
{
    QFETCH(bool, capsLockAtStart);
    QFETCH(bool, capsLockPressed);
    QFETCH(QByteArray, layouts);
    if (!layouts.isEmpty())
        qputenv("XKB_DEFAULT_LAYOUT", layouts);
    const auto systemLayout = qScopeGuard([] { qunsetenv("XKB_DEFAULT_LAYOUT"); });
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    // A laptop's own keyboard beside a plugged-in one.
    auto second = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad second keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && second && mouse);
    // As a keyboard that was plugged in long before: udev has told what the
    // new devices are, so the start finds them rather than a moment later.
    QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("--timeout=10")});
    setLed(keyboard->node(), LED_CAPSL, capsLockAtStart);
    setLed(second->node(), LED_CAPSL, capsLockAtStart);
    DeviceReader keys(keyboard->node());
    DeviceReader pointer(mouse->node());

    FakePlatform fakes;
    platform::EvdevInputControl input;
    PlatformServices services = fakes.services();
    services.input = &input;
    storeSignIn(fakes.secretStore);
    AppDelegate delegate(services);
    delegate.applicationDidFinishLaunching();
    QVERIFY2(input.hasInputPermission(), "root may open every device");

    delegate.start();
    QVERIFY(eventTap);
    QVERIFY(!delegate.shadeWindows().isEmpty());
    // A person starts wiping once the shade is up. The first shade's first
    // text (fonts found and loaded) can hold an emulated machine's main loop
    // for over the watchdog's second, which would then let input go and
    // lose what was typed meanwhile.
    for (QWidget *shade : delegate.shadeWindows())
        QVERIFY(QTest::qWaitForWindowExposed(shade));
    mouse->move(20, 0);
    mouse->click(BTN_LEFT);
    if (capsLockPressed)
        keyboard->tapKey(KEY_CAPSLOCK);
    keyboard->type(QStringLiteral("kel"));
    QTest::qWait(200);
    QVERIFY(eventTap);
    QCOMPARE(keys.countEvents(50ms), 0);
    QCOMPARE(pointer.countEvents(50ms), 0);

    keyboard->tapKey(KEY_P);
    QTRY_VERIFY_WITH_TIMEOUT(!eventTap, guestWaitMs);
    QVERIFY(delegate.shadeWindows().isEmpty());
    QCOMPARE(input.openCapsLock()->isOn(), capsLockAtStart);
    QCOMPARE(capsLockLed(keyboard->node()), capsLockAtStart);
    QCOMPARE(capsLockLed(second->node()), capsLockAtStart);

    // Everyone hears the devices again.
    keys.countEvents(50ms);
    keyboard->tapKey(KEY_K);
    mouse->move(20, 0);
    QVERIFY(keys.hearsAny(500ms));
    QVERIFY(pointer.hearsAny(500ms));
    setLed(keyboard->node(), LED_CAPSL, false);
    setLed(second->node(), LED_CAPSL, false);
}

QTEST_MAIN(TestEvdevCleaning)
#include "tst_evdevcleaning.moc"
