// The lock in a process of its own (the lock probe), ended or stopped from
// outside while the keyboard's locks are changed behind its back. Terminated or
// interrupted, it runs stop first and exits normally; killed, the server drops
// its grabs with the connection and the watchdog helper puts the keyboard's
// locks back; stopped, the helper frees input within a second of the first
// key, and the probe takes it again once it runs.

#include "support/ChildProcess.h"
#include "support/ScreenImage.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

using xpeer::alreadyGrabbed;
using xpeer::LockState;
using xpeer::XPeer;
using xpeer::XTypist;

namespace {

bool setxkbmap(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setxkbmap"),
                             QStringList{QStringLiteral("-option"), QString()} + arguments) == 0;
}

void sendSignal(QProcess &process, int signalNumber)
{
    ::kill(pid_t(process.processId()), signalNumber);
}

} // namespace

class LockProbeE2E : public QObject {
    Q_OBJECT

private:
    XPeer peer;
    XTypist typist;
    const LockState atStart{};

    void startLockedProbe(QProcess &probe)
    {
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(helperProgram(QStringLiteral("quellpad-lockprobe")));
        QVERIFY2(waitForLine(probe, "locked"), "the probe did not lock");
        QCOMPARE(peer.grabKeyboard(), alreadyGrabbed);
        QCOMPARE(peer.grabPointer(), alreadyGrabbed);
    }

    // The keyboard's locks and layout changed while nothing can guard them
    // (the probe is stopped): by a program, or by a keyboard the lock could
    // not take (the keyboards it holds change nothing on the server).
    void changeTheLocks()
    {
        peer.setLockState({std::uint8_t(XCB_MOD_MASK_LOCK | peer.numLockMask()), 1});
        const LockState changed = peer.lockState();
        QVERIFY(changed.modifiers & XCB_MOD_MASK_LOCK);
        QVERIFY(changed.modifiers & peer.numLockMask());
        QCOMPARE(changed.group, 1);
    }

    // Polls until input is free and the locks are as at the start.
    bool givenBackWithin(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            if (peer.inputIsFree() && peer.lockState() == atStart)
                return true;
            QTest::qSleep(2);
        } while (clock.elapsed() < ms);
        return false;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(peer.isUsable() && typist.isUsable(), "no X server with XKB and XTEST"); }
    void init()
    {
        QVERIFY(setxkbmap({QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-option"),
                           QStringLiteral("grp:alt_shift_toggle")}));
        peer.setLockState(atStart);
    }
    void cleanup()
    {
        peer.ungrabAll();
        peer.setLockState(atStart);
    }

    void endedFromOutside_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("withinMs");
        // Terminated or interrupted, it runs stop; the time is its own.
        QTest::newRow("SIGTERM") << int(SIGTERM) << 5000;
        QTest::newRow("SIGINT") << int(SIGINT) << 5000;
        // Killed, nobody in it runs: the server and the helper act on the
        // death itself, well within the helper's one-second watch (which no
        // key starts here); the margin is for a loaded machine.
        QTest::newRow("SIGKILL") << int(SIGKILL) << 500;
    }
    void endedFromOutside()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, withinMs);
        QProcess probe;
        startLockedProbe(probe);
        if (QTest::currentTestFailed())
            return;
        sendSignal(probe, SIGSTOP);
        changeTheLocks();
        if (QTest::currentTestFailed())
            return;

        sendSignal(probe, signalNumber);
        if (signalNumber != SIGKILL)
            sendSignal(probe, SIGCONT);
        QVERIFY2(givenBackWithin(withinMs), qPrintable(QStringLiteral("locks %1, group %2")
                                                           .arg(peer.lockState().modifiers)
                                                           .arg(peer.lockState().group)));
        QVERIFY(probe.waitForFinished(10000));
        if (signalNumber == SIGKILL) {
            QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 0);
        }
    }

    // Qt drawing elsewhere (offscreen here; Wayland in a Wayland session)
    // while the X display is there: no shade can show, so no input is taken,
    // and the alert says so.
    void noShadesNoLock()
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(helperProgram(QStringLiteral("quellpad-lockprobe")));
        QVERIFY(waitForLine(probe, "alert"));
        QVERIFY(waitForLine(probe, "failed"));
        QVERIFY(peer.inputIsFree());
        probe.write("quit\n");
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 0);
    }

    // Stopped while the user types: the helper frees input a second after
    // the first key the probe does not serve, with the locks as at the start,
    // and takes the shades off the screen with it, so the user sees where
    // their keys go. Running again, the probe has ended its cleaning: it
    // takes nothing back, and the window in front keeps getting keys.
    void stoppedProbeLetsGo()
    {
        xpeer::XWitness witness(QRect(100, 100, 400, 300));
        QVERIFY(witness.isUsable());
        const std::uint32_t white = 0xffffff;
        xcb_change_window_attributes(witness.connection(), witness.window(), XCB_CW_BACK_PIXEL, &white);
        xcb_clear_area(witness.connection(), 0, witness.window(), 0, 0, 0, 0);
        witness.sync();
        const QRect spot(110, 110, 4, 4);
        const auto spotIs = [this, &spot](QRgb colour) {
            const QImage seen = xpeer::screenImage(peer, spot);
            return !seen.isNull() && seen.pixel(0, 0) == colour && seen.pixel(3, 3) == colour;
        };
        QVERIFY(spotIs(qRgb(255, 255, 255)));

        QProcess probe;
        startLockedProbe(probe);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2(spotIs(qRgb(0, 0, 0)), "no shade covered the window");
        sendSignal(probe, SIGSTOP);
        QElapsedTimer sinceStop;
        sinceStop.start();
        changeTheLocks();
        bool free = false;
        while (!free && sinceStop.elapsed() < 1500) {
            typist.key(xpeer::keysymOf(QLatin1Char('x')));
            typist.flush();
            QTest::qSleep(20);
            free = peer.inputIsFree();
        }
        QVERIFY2(free, "input stayed taken while the probe was stopped");
        QCOMPARE(peer.lockState(), atStart);
        QVERIFY2(spotIs(qRgb(255, 255, 255)), "a shade stayed up after input was freed");

        witness.takeFocus();
        witness.reset();
        sendSignal(probe, SIGCONT);
        bool idle = false;
        for (int i = 0; i < 50 && !idle; ++i) {
            probe.write("state\n");
            const std::optional<QByteArray> answer = nextLine(probe, QDeadlineTimer(10000));
            QVERIFY(answer);
            idle = *answer == "idle";
            if (!idle)
                QTest::qWait(100);
        }
        QVERIFY2(idle, "the probe went on cleaning after it ran again");
        QVERIFY(peer.inputIsFree());
        typist.key(xpeer::keysymOf(QLatin1Char('x')));
        typist.flush();
        QTRY_VERIFY(witness.collect().keyPresses >= 1);
        QVERIFY(spotIs(qRgb(255, 255, 255)));
        probe.write("quit\n");
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(peer.lockState(), atStart);
    }
};

QTEST_GUILESS_MAIN(LockProbeE2E)
#include "tst_lock_e2e_probe.moc"
