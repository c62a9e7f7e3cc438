// The hang rule below the display server: a program that holds the devices
// and is killed frees them at once (its watchdog helper lets go of its
// copies the moment the program's end of their socket closes); one that is
// stopped frees them within about a second of input waiting, and takes them
// again when it runs on.

#include "support/vm/UinputDevice.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>

#include <chrono>

using namespace std::chrono_literals;
using vmtest::DeviceReader;
using vmtest::UinputDevice;

class TestEvdevWatchdog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stalledHolderFreesInput_data();
    void stalledHolderFreesInput();
};

namespace {

bool waitForLine(QProcess &process, const QByteArray &line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == line)
                return true;
        }
        process.waitForReadyRead(50);
    }
    return false;
}

// Types until the reader hears it; how long that took, or -1.
qint64 typeUntilHeard(UinputDevice &keyboard, DeviceReader &reader, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        keyboard.tapKey(KEY_X);
        if (reader.countEvents(50ms) > 0)
            return timer.elapsed();
    }
    return -1;
}

} // namespace

void TestEvdevWatchdog::stalledHolderFreesInput_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("limitMs");
    QTest::newRow("killed") << SIGKILL << 500;
    // The helper's limit is a second from the first unserved event.
    QTest::newRow("stopped") << SIGSTOP << 2500;
}

void TestEvdevWatchdog::stalledHolderFreesInput()
{
    QFETCH(int, signal);
    QFETCH(int, limitMs);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    DeviceReader keys(keyboard->node());
    DeviceReader pointer(mouse->node());

    QProcess holder;
    holder.start(QStringLiteral(QUELLPAD_TAP_HOLDER), {});
    QVERIFY(holder.waitForStarted());
    QVERIFY2(waitForLine(holder, "held", 5000), holder.readAllStandardError().constData());
    keyboard->tapKey(KEY_K);
    mouse->move(3, 3);
    QCOMPARE(keys.countEvents(200ms), 0);
    QCOMPARE(pointer.countEvents(50ms), 0);

    ::kill(static_cast<pid_t>(holder.processId()), signal);
    const qint64 heard = typeUntilHeard(*keyboard, keys, limitMs);
    QVERIFY2(heard >= 0, "input stayed held");
    qInfo("input free %lld ms after the signal", heard);
    mouse->move(3, 3);
    QVERIFY(pointer.countEvents(200ms) > 0);

    if (signal == SIGSTOP) {
        // Running again, it hears it was freed and takes input back.
        ::kill(static_cast<pid_t>(holder.processId()), SIGCONT);
        QVERIFY(waitForLine(holder, "freed", 3000));
        QVERIFY(waitForLine(holder, "held", 3000));
        keys.countEvents(50ms);
        keyboard->tapKey(KEY_K);
        QCOMPARE(keys.countEvents(200ms), 0);
        holder.kill();
    }
    holder.waitForFinished(3000);
}

QTEST_GUILESS_MAIN(TestEvdevWatchdog)
#include "tst_evdevwatchdog.moc"
