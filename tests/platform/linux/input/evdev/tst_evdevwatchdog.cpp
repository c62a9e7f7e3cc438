// The hang rule below the display server: a program that holds the devices
// and is killed frees them at once (its watchdog helper lets go of its
// copies the moment the program's end of their socket closes); one that is
// stopped frees them within about a second of input waiting, takes its
// windows off the screens with them and, running again, takes nothing back;
// a helper killed while input is held is replaced.

#include "DeviceLights.h"
#include "support/GuestWait.h"
#include "support/vm/GuestXServer.h"
#include "support/vm/UinputDevice.h"

#ifdef QUELLPAD_LOCK_PROBE
#include "support/ScreenImage.h"
#include "support/XPeer.h"
#endif

#include <QDir>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;
using vmtest::capsLockLed;
using vmtest::DeviceReader;
using vmtest::setLed;
using vmtest::UinputDevice;

class TestEvdevWatchdog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stalledHolderFreesInput_data();
    void stalledHolderFreesInput();
    void stoppedProgramLeavesTheScreens();
};

namespace {

bool waitForLine(QProcess &process, const QByteArray &line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine())
            if (process.readLine().trimmed() == line)
                return true;
        process.waitForReadyRead(50);
    }
    return false;
}

// A living child process of `parent` whose name starts so (the kernel keeps
// 15 characters of a name); 0 when none.
pid_t childNamed(pid_t parent, const QByteArray &name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z" || rest[1].toInt() != parent)
            continue;
        if (line.mid(open + 1, close - open - 1).startsWith(name))
            return pid;
    }
    return 0;
}

#ifdef QUELLPAD_LOCK_PROBE
// The process is waiting in poll(2), as the watchdog helper's loop does
// between its tasks.
bool waitsInPoll(pid_t pid)
{
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
    return syscall.open(QIODevice::ReadOnly) &&
           syscall.readAll().startsWith(QByteArray::number(SYS_poll) + ' ');
}
#endif

// Repeats the input until the reader hears it; how long that took, or -1.
qint64 untilHeard(const std::function<void()> &input, DeviceReader &reader, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        input();
        if (reader.hearsAny(50ms))
            return timer.elapsed();
    }
    return -1;
}

} // namespace

void TestEvdevWatchdog::stalledHolderFreesInput_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("helperKilledFirst");
    // At once: what the limit allows for is the dying and a loaded machine.
    QTest::newRow("killed") << SIGKILL << 750 << false;
    // The helper's limit is a second from the first unserved event.
    QTest::newRow("stopped") << SIGSTOP << 2500 << false;
    QTest::newRow("stopped, after its helper was killed") << SIGSTOP << 2500 << true;
}

void TestEvdevWatchdog::stalledHolderFreesInput()
{
    QFETCH(int, signal);
    QFETCH(int, limitMs);
    QFETCH(bool, helperKilledFirst);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    DeviceReader keys(keyboard->node());
    DeviceReader pointer(mouse->node());

    QProcess holder;
    holder.start(QStringLiteral(QUELLPAD_INPUT_HOLDER), {});
    QVERIFY(holder.waitForStarted());
    QVERIFY2(waitForLine(holder, "held", guestWaitMs), holder.readAllStandardError().constData());
    keyboard->tapKey(KEY_K);
    mouse->move(3, 3);
    QCOMPARE(keys.countEvents(200ms), 0);
    QCOMPARE(pointer.countEvents(50ms), 0);
    const auto holderPid = static_cast<pid_t>(holder.processId());
    if (helperKilledFirst) {
        const pid_t helper = childNamed(holderPid, "quellpad-watchd");
        QVERIFY2(helper > 0, "the holder runs no watchdog helper");
        ::kill(helper, SIGKILL);
        // A new one is started and handed the devices.
        QTRY_VERIFY_WITH_TIMEOUT(childNamed(holderPid, "quellpad-watchd") > 0 &&
                                     childNamed(holderPid, "quellpad-watchd") != helper,
                                 guestWaitMs);
        QTest::qWait(100);
    }

    ::kill(holderPid, signal);
    const qint64 heard = untilHeard([&] { keyboard->tapKey(KEY_X); }, keys, limitMs);
    QVERIFY2(heard >= 0, "input stayed held");
    qInfo("input free %lld ms after the signal", heard);
    // The devices are let go one after the other, each after the kernel's
    // grace period, which is long under emulation.
    const qint64 moved = untilHeard([&] { mouse->move(3, 3); }, pointer, limitMs);
    QVERIFY2(moved >= 0, "the pointer stayed held");
    qInfo("pointer free %lld ms after the keyboard", moved);

    if (signal == SIGSTOP) {
        // Running again, it hears its hold was freed; the hold takes nothing
        // back, even when the handler asks for it.
        ::kill(static_cast<pid_t>(holder.processId()), SIGCONT);
        QVERIFY(waitForLine(holder, "freed", guestWaitMs));
        QVERIFY(waitForLine(holder, "enabled", guestWaitMs));
        keys.countEvents(50ms);
        keyboard->tapKey(KEY_K);
        QVERIFY2(keys.hearsAny(std::chrono::milliseconds(guestWaitMs)), "the hold took input back");
        holder.kill();
    }
    holder.waitForFinished(3000);
}

void TestEvdevWatchdog::stoppedProgramLeavesTheScreens()
{
#ifndef QUELLPAD_LOCK_PROBE
    QSKIP("built without a display-server backend: no program to stop");
#else
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle"), QStringLiteral("--timeout=10")});
    DeviceReader keys(keyboard->node());

    // XWayland's place: the program draws its shades there while it takes
    // input at the devices, as in a Wayland session.
    vmtest::GuestXServer server(guestWaitMs);
    QVERIFY2(!server.display().isEmpty(), server.errors().constData());
    qputenv("DISPLAY", server.display());
    xpeer::XPeer peer;
    QVERIFY(peer.isUsable());
    // The corners, where the shade has no boxes or text: black while it
    // covers the screen, the root's white once it has gone.
    const auto screenCorners = [&peer] {
        QList<QRgb> corners;
        const QImage image = xpeer::screenImage(peer, QRect(0, 0, 640, 480));
        if (image.isNull())
            return corners;
        for (const QPoint &at : {QPoint(2, 2), QPoint(637, 2), QPoint(2, 477), QPoint(637, 477)})
            corners.append(image.pixel(at) & 0xffffff);
        return corners;
    };
    const QList<QRgb> black(4, 0x000000);
    const QList<QRgb> white(4, 0xffffff);
    QCOMPARE(screenCorners(), white);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.display()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUELLPAD_LOCK_PROBE), {});
    QVERIFY(program.waitForStarted());
    QVERIFY2(waitForLine(program, "locked", guestWaitMs), program.readAllStandardError().constData());
    QTRY_COMPARE_WITH_TIMEOUT(screenCorners(), black, guestWaitMs);
    keyboard->tapKey(KEY_K);
    QCOMPARE(keys.countEvents(200ms), 0);

    const auto programPid = static_cast<pid_t>(program.processId());
    ::kill(programPid, SIGSTOP);
    const qint64 heard = untilHeard([&] { keyboard->tapKey(KEY_X); }, keys, guestWaitMs);
    QVERIFY2(heard >= 0, "input stayed held");
    qInfo("input free, the shades gone first, %lld ms after the signal", heard);
    // Taken away before the devices were let go; the server has done it by
    // the time another client's request comes back.
    QCOMPARE(screenCorners(), white);

    // Caps Lock pressed meanwhile, in the window that is no longer behind a
    // shade: the compositor lights the keyboard's LED, once the helper has
    // let go of every device and put their lights back. What is typed there
    // waits for the stopped program too, the unlock word among it.
    const pid_t helper = childNamed(programPid, "quellpad-watchd");
    QVERIFY2(helper > 0, "the program runs no watchdog helper");
    QTRY_VERIFY_WITH_TIMEOUT(waitsInPoll(helper), guestWaitMs);
    setLed(keyboard->node(), LED_CAPSL, true);
    QVERIFY(capsLockLed(keyboard->node()));
    keyboard->type(QStringLiteral("kelp"));

    // Running again, the program ends its cleaning rather than taking input
    // back, and leaves that Caps Lock and its light alone; whoever reads the
    // keyboard hears it from then on.
    ::kill(programPid, SIGCONT);
    const auto state = [&program] {
        program.write("state\n");
        while (program.waitForReadyRead(1000) || program.canReadLine()) {
            while (program.canReadLine()) {
                const QByteArray line = program.readLine().trimmed();
                if (line == "idle" || line == "locked")
                    return line;
            }
        }
        return QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(state(), QByteArray("idle"), guestWaitMs);
    keys.countEvents(50ms);
    keyboard->tapKey(KEY_K);
    QVERIFY2(keys.hearsAny(std::chrono::milliseconds(guestWaitMs)), "the program took input back");
    QCOMPARE(screenCorners(), white);
    QVERIFY2(capsLockLed(keyboard->node()), "the program put out the light of a Caps Lock it did not see");
    setLed(keyboard->node(), LED_CAPSL, false);
    program.write("quit\n");
    program.closeWriteChannel();
    if (!program.waitForFinished(guestWaitMs))
        program.kill();
    qunsetenv("DISPLAY");
#endif
}

QTEST_GUILESS_MAIN(TestEvdevWatchdog)
#include "tst_evdevwatchdog.moc"
