// Caps Lock through XKB, and whether input may be held in this session at
// all.

#include "platform/input.h"

#include "HoldRecorder.h"
#include "support/XPeer.h"

#include <QApplication>
#include <QTest>

using xpeer::XPeer;

// Checks the input control against a live X server, switching Caps Lock both ways and asking in
// varied sessions whether input may be held. Rows of trust() rewrite environment variables that a
// newly created control is expected to judge the session by. The process shares that environment
// and the server keeps its lock state, so cleanup() resets both after each row.
class TestX11InputState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void capsLock_data();
    void capsLock();
    void trust_data();
    void trust();

private:
    // Read when the test object is built, before a row can replace DISPLAY, so cleanup() has the
    // real value to put back.
    const QByteArray display_ = qgetenv("DISPLAY");
};

void TestX11InputState::cleanup()
{
    // Must come before the control is created: after the ":4711" row, openCapsLock() would
    // otherwise yield nothing and the lock would stay as it was.
    qputenv("DISPLAY", display_);
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    auto control = platform::createInputControl();
    if (auto capsLock = control->openCapsLock())
        capsLock->set(false);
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
    const std::unique_ptr<platform::CapsLock> capsLock = control->openCapsLock();
    QVERIFY(capsLock);
    XPeer client;

    capsLock->set(on);
    // Read over a second connection, so the change must have reached the server.
    QCOMPARE(client.capsLockOn(), on);
    QCOMPARE(capsLock->isOn(), on);

    capsLock->set(!on);
    QCOMPARE(client.capsLockOn(), !on);
    QCOMPARE(capsLock->isOn(), !on);
}

void TestX11InputState::trust_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("trusted");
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

    QCOMPARE(control->hasInputPermission(), trusted);
    // X11 has no prompt: asking changes nothing.
    control->promptForInputPermission();
    QCOMPARE(control->hasInputPermission(), trusted);
    HoldRecorder recorder;
    auto hold = control->holdInput(recorder.handler());
    QCOMPARE(hold != nullptr, trusted);
    hold.reset();
    // The Wayland rows leave DISPLAY intact, so only this row expects Caps Lock to be unavailable
    // too.
    if (variable == "DISPLAY")
        QVERIFY(!control->openCapsLock());
}

QTEST_MAIN(TestX11InputState)
#include "tst_x11inputstate.moc"
