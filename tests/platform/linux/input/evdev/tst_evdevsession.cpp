// Which input backend a session gets, and the words of its permission: an
// X11 session keeps the X11 grabs and its texts; a Wayland session takes
// input from the kernel's devices, and the guide asks for input access.

#include "platform/input.h"
#include "platform/linux/input/X11InputControl.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"
#include "platform/texts.h"

#include <QApplication>
#include <QtTest>

class TestEvdevSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sessionChoosesBackend_data();
    void sessionChoosesBackend();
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
    QCOMPARE(texts.lockFailure(platform::TapFailure::notPermitted).contains(QLatin1String("X11 session")),
             !evdev);
    QCOMPARE(texts.lockFailure(platform::TapFailure::inputHeld).contains(QLatin1String("trackpad")), evdev);
}

QTEST_MAIN(TestEvdevSession)
#include "tst_evdevsession.moc"
