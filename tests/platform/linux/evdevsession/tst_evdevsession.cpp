// Which input backend a session gets, and the words of its permission: an
// X11 session keeps the X11 grabs and its texts; a Wayland session takes
// input from the kernel's devices, and the guide asks for input access. The
// keys are then read in the keymap the X server (XWayland, which follows the
// compositor) has for the seat, in the layout it has locked.

#include "platform/input.h"
#include "platform/linux/evdevsession/X11EvdevDisplay.h"
#include "platform/linux/input/X11InputControl.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"
#include "platform/linux/input/evdev/EvdevKeyDecoder.h"
#include "platform/texts.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include "platform/linux/x11/XcbXkb.h"
#include <linux/input-event-codes.h>

#include <cstdlib>

class TestEvdevSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sessionChoosesBackend_data();
    void sessionChoosesBackend();
    void keysReadInTheSeatsKeymap_data();
    void keysReadInTheSeatsKeymap();
};

void TestEvdevSession::sessionChoosesBackend_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("evdev");
    QTest::newRow("X11 session") << QByteArray("XDG_SESSION_TYPE") << QByteArray("x11") << false;
    QTest::newRow("Wayland session type") << QByteArray("XDG_SESSION_TYPE") << QByteArray("wayland") << true;
    QTest::newRow("Wayland display") << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-0") << true;
}

void TestEvdevSession::sessionChoosesBackend()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, evdev);
    qputenv(variable.constData(), value);
    const auto input = platform::createInputControl();
    const platform::SystemTexts texts = platform::systemTexts();
    qunsetenv(variable.constData());

    QCOMPARE(dynamic_cast<platform::EvdevInputControl *>(input.get()) != nullptr, evdev);
    QCOMPARE(dynamic_cast<platform::X11InputControl *>(input.get()) != nullptr, !evdev);
    QCOMPARE(texts.permissionButton,
             evdev ? QStringLiteral("Allow Input Access") : QStringLiteral("Log Out"));
    // The alert names what is missing in this backend's terms.
    QCOMPARE(texts.lockFailure(platform::HoldFailure::notPermitted).contains(QLatin1String("X11 session")),
             !evdev);
    QCOMPARE(texts.lockFailure(platform::HoldFailure::inputHeld).contains(QLatin1String("touchpad")), evdev);
}

void TestEvdevSession::keysReadInTheSeatsKeymap_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<int>("lockedLayout");
    QTest::addColumn<QString>("word"); // what KEY_Q, KEY_W, KEY_Y give
    QTest::newRow("us") << QStringLiteral("us") << 0 << QStringLiteral("qwy");
    QTest::newRow("fr") << QStringLiteral("fr") << 0 << QStringLiteral("azy");
    QTest::newRow("de") << QStringLiteral("de") << 0 << QStringLiteral("qwz");
    QTest::newRow("second layout locked") << QStringLiteral("us,fr") << 1 << QStringLiteral("azy");
}

void TestEvdevSession::keysReadInTheSeatsKeymap()
{
    QFETCH(QString, layouts);
    QFETCH(int, lockedLayout);
    QFETCH(QString, word);
    QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}), 0);
    // The layout the user switched to, as a layout key would lock it.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<std::uint8_t>(lockedLayout), 0,
                             0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);

    platform::X11EvdevDisplay display;
    const platform::EvdevSessionKeymap keymap = display.keymap();
    QVERIFY(!keymap.text.isEmpty());
    QCOMPARE(int(keymap.layout), lockedLayout);
    const platform::EvdevKeyDecoder decoder(keymap);
    QVERIFY(decoder.isReady());
    QCOMPARE(decoder.charactersIgnoringModifiers(KEY_Q) + decoder.charactersIgnoringModifiers(KEY_W) +
                 decoder.charactersIgnoringModifiers(KEY_Y),
             word);
}

QTEST_MAIN(TestEvdevSession)
#include "tst_evdevsession.moc"
