// The test machine itself: uinput makes devices the kernel serves through
// evdev, and what is written into one comes out of its node, as from a real
// keyboard or mouse. Every other test of the kernel's devices rests on this.

#include "support/vm/UinputDevice.h"

#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using vmtest::UinputDevice;

class TestVmUinput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deviceReadsBack_data();
    void deviceReadsBack();
};

void TestVmUinput::deviceReadsBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::newRow("keyboard, key press") << int(UinputDevice::Kind::keyboard) << EV_KEY << KEY_K << 1;
    QTest::newRow("mouse, motion") << int(UinputDevice::Kind::mouse) << EV_REL << REL_X << 7;
    QTest::newRow("mouse, button") << int(UinputDevice::Kind::mouse) << EV_KEY << BTN_RIGHT << 1;
}

void TestVmUinput::deviceReadsBack()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(int, value);
    auto device = UinputDevice::create(UinputDevice::Kind(kind), "quellpad test device");
    QVERIFY2(device, "uinput cannot make a device here (no /dev/uinput: is this the test machine?)");
    QVERIFY2(device->node().startsWith(QLatin1String("/dev/input/event")), qPrintable(device->node()));

    const int fd = ::open(QFile::encodeName(device->node()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(fd >= 0, qPrintable(device->node()));
    device->send(type, code, value);
    device->sync();

    pollfd p{fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 2000), 1);
    input_event events[4];
    const ssize_t got = ::read(fd, events, sizeof events);
    ::close(fd);
    // The event written, then the report that closes it.
    QCOMPARE(got, ssize_t(2 * sizeof(input_event)));
    QCOMPARE(int(events[0].type), type);
    QCOMPARE(int(events[0].code), code);
    QCOMPARE(events[0].value, value);
    QCOMPARE(int(events[1].type), EV_SYN);
}

QTEST_GUILESS_MAIN(TestVmUinput)
#include "tst_vmuinput.moc"
