// The lock in a process of its own (the lock probe), ended from outside:
// killed, its input comes free at once because the server drops the grabs
// with the connection; terminated or interrupted, it runs stop first, so Caps
// Lock is given back too, and exits normally.

#include "support/ProcessLines.h"
#include "support/XTypist.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using xpeer::alreadyGrabbed;
using xpeer::XPeer;
using xpeer::XTypist;
namespace keysym = xpeer::keysym;

class LockProbeE2E : public QObject {
    Q_OBJECT

private:
    XPeer peer;
    XTypist typist;

    // A locked probe, stopped while Caps Lock is pressed, so that its guard
    // cannot put the lock back: only stop can.
    void startLockedProbe(QProcess &probe)
    {
        peer.setCapsLock(false);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(QUELLPAD_LOCKPROBE));
        QVERIFY2(waitForLine(probe, "locked"), "the probe did not lock");
        QCOMPARE(peer.grabKeyboard(), alreadyGrabbed);
        QCOMPARE(peer.grabPointer(), alreadyGrabbed);
        ::kill(pid_t(probe.processId()), SIGSTOP);
        typist.key(keysym::capsLock);
        typist.flush();
        QVERIFY(peer.capsLockOn());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(peer.isUsable(), "no X server with XKB"); }
    void cleanup()
    {
        peer.ungrabAll();
        peer.setCapsLock(false);
    }

    void killedProbeFreesInputAtOnce()
    {
        QProcess probe;
        startLockedProbe(probe);
        if (QTest::currentTestFailed())
            return;

        ::kill(pid_t(probe.processId()), SIGKILL);
        QVERIFY(probe.waitForFinished(5000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        // No waiting for a time-out: the first attempts after the process
        // is gone get both grabs. (The server may read the closed socket a
        // moment after our request, hence a few tries in quick succession.)
        bool free = false;
        for (int attempt = 0; attempt < 20 && !free; ++attempt) {
            free = peer.inputIsFree();
            if (!free)
                QTest::qSleep(5);
        }
        QVERIFY(free);
        // Nobody ran stop: Caps Lock is as the outside left it.
        QVERIFY(peer.capsLockOn());
    }

    void terminatedProbeStopsFirst_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminatedProbeStopsFirst()
    {
        QFETCH(int, signalNumber);
        QProcess probe;
        startLockedProbe(probe);
        if (QTest::currentTestFailed())
            return;

        ::kill(pid_t(probe.processId()), signalNumber);
        ::kill(pid_t(probe.processId()), SIGCONT);
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY(!peer.capsLockOn());
        QVERIFY(peer.inputIsFree());
    }
};

QTEST_GUILESS_MAIN(LockProbeE2E)
#include "tst_lock_e2e_probe.moc"
