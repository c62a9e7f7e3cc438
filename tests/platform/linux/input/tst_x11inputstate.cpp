// Caps-lock state through the HID handles, and whether input may be tapped
// in this session at all.

#include "platform/input.h"

#include "TapRecorder.h"
#include "support/XPeer.h"

#include <QApplication>
#include <QTest>

using xpeer::XPeer;

// Drives platform::createInputControl() against the running X server and checks caps lock through
// a second client, XPeer, as well as through the control's own answer. The lock and the
// environment variables outlive a single test row, so cleanup() puts them back after each one. The
// trust rows set their variable before they create a control, so that it starts in the session
// they describe.
class TestX11InputState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void capsLock_data();
    void capsLock();
    void capsLockWithoutHandle_data();
    void capsLockWithoutHandle();
    void trust_data();
    void trust();

private:
    // Read when the test object is built, before a row of trust() can overwrite the variable.
    const QByteArray display_ = qgetenv("DISPLAY");
};

void TestX11InputState::cleanup()
{
    // Must come before the control below is created: with DISPLAY still at :4711 openHIDSystem()
    // gives 0, and the lock would not be reset.
    qputenv("DISPLAY", display_);
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    auto control = platform::createInputControl();
    control->setCapsLockState(control->openHIDSystem(), false);
}

void TestX11InputState::capsLock_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestX11InputState::capsLock()
{
    QFETCH(bool, on);
    auto control = platform::createInputControl();
    const std::uint32_t hid = control->openHIDSystem();
    QVERIFY(hid != 0);
    XPeer client;

    control->setCapsLockState(hid, on);
    QCOMPARE(client.capsLockOn(), on);
    // Starts as the opposite of what is expected, so a call that writes nothing fails.
    bool read = !on;
    control->getCapsLockState(hid, &read);
    QCOMPARE(read, on);

    control->setCapsLockState(hid, !on);
    QCOMPARE(client.capsLockOn(), !on);
    control->getCapsLockState(hid, &read);
    QCOMPARE(read, !on);
}

void TestX11InputState::capsLockWithoutHandle_data()
{
    QTest::addColumn<std::uint32_t>("handle");
    QTest::addColumn<bool>("preset");
    QTest::newRow("handle 0, preset off") << 0u << false;
    QTest::newRow("handle 0, preset on") << 0u << true;
    QTest::newRow("never opened, preset on") << 77u << true;
}

void TestX11InputState::capsLockWithoutHandle()
{
    QFETCH(std::uint32_t, handle);
    QFETCH(bool, preset);
    auto control = platform::createInputControl();
    XPeer client;
    // The real state differs from the preset, so reading it would show.
    control->setCapsLockState(control->openHIDSystem(), !preset);

    bool read = preset;
    // An unknown handle must leave the caller's variable untouched.
    control->getCapsLockState(handle, &read);
    QCOMPARE(read, preset);
    control->setCapsLockState(handle, preset);
    // The write must have no effect either: with preset on, the real lock was turned off above and
    // stays off.
    QCOMPARE(client.capsLockOn(), !preset);
}

void TestX11InputState::trust_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("trusted");
    // An empty variable name leaves the environment as cleanup() restored it.
    QTest::newRow("X11 session") << QByteArray() << QByteArray() << true;
    QTest::newRow("X11 session type") << QByteArray("XDG_SESSION_TYPE") << QByteArray("x11") << true;
    QTest::newRow("Wayland session type") << QByteArray("XDG_SESSION_TYPE") << QByteArray("wayland") << false;
    QTest::newRow("Wayland display") << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-0") << false;
    QTest::newRow("no X display") << QByteArray("DISPLAY") << QByteArray(":4711") << false;
}

void TestX11InputState::trust()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, trusted);
    if (!variable.isEmpty())
        qputenv(variable.constData(), value);
    auto control = platform::createInputControl();

    QCOMPARE(control->isProcessTrusted(), trusted);
    QCOMPARE(control->isProcessTrustedWithPrompt(), trusted);
    TapRecorder recorder;
    auto tap = control->tapCreate(&TapRecorder::callback, &recorder);
    // A tap is made exactly when the process counts as trusted; otherwise the result is null.
    QCOMPARE(tap != nullptr, trusted);
    tap.reset();
    // The Wayland rows keep the test's own DISPLAY, so only the unreachable display is expected to
    // give no handle.
    if (variable == "DISPLAY")
        QCOMPARE(control->openHIDSystem(), 0u);
}

QTEST_MAIN(TestX11InputState)
#include "tst_x11inputstate.moc"
