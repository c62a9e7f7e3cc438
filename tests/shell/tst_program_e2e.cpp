// The program itself, used as a person would on a desktop: the real quellpad
// binary with its real backend, a real keyring, the stand-in account service,
// and a stand-in panel that shows its tray menu over the real protocols.
// From the menu the person starts cleaning; while it runs nothing reaches
// the window they were using; "kelp" gives everything back; "Quit Quellpad"
// ends the program.

#include "support/DesktopSession.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace xpeer;

class ProgramEndToEndTest : public QObject {
    Q_OBJECT

private:
    DesktopSession session;

private Q_SLOTS:
    void initTestCase()
    {
        const QString started =
            session.start({QStringLiteral("--token"), QStringLiteral("tok-ann=ann@example.com:Ann")});
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // Signed in earlier: the token in the keyring, the profile in the settings.
        QSettings settings;
        settings.setValue(QStringLiteral("Email:127.0.0.1"), QStringLiteral("ann@example.com"));
        settings.sync();
        QVERIFY(session.accounts().storeToken(QStringLiteral("tok-ann")));

        QVERIFY2(session.startProgram(), session.panel().watcherOutput().constData());
    }

    void startFromTheMenuAndUnlockWithTheWord()
    {
        const QStringList titles = TrayMenuEntry::titles(session.panel().openMenu());
        QVERIFY2(titles.startsWith(QStringLiteral("Start Quellpad")), qPrintable(titles.join(u'|')));
        QVERIFY(titles.contains(QStringLiteral("Signed in as ann@example.com")));

        XWitness witness(QRect(100, 100, 400, 300), keysym::f7);
        XTypist typist;
        QVERIFY(witness.isUsable() && typist.isUsable());
        typist.type(QStringLiteral("ab"));
        QTRY_VERIFY_WITH_TIMEOUT(witness.collect().keyPresses >= 2, 5000);
        witness.reset();

        QVERIFY(session.panel().click(QStringLiteral("Start Quellpad")));
        QTRY_VERIFY_WITH_TIMEOUT(session.locked(), 10000);

        // Keys, the hotkey, clicks, motion and scrolling go nowhere.
        typist.type(QStringLiteral("hello"));
        typist.key(keysym::f7);
        typist.moveTo(300, 250);
        typist.click();
        typist.scroll();
        typist.type(QStringLiteral("kel"));
        typist.flush();
        QTest::qWait(200);
        QVERIFY(session.locked());
        QCOMPARE(witness.collect().total(), 0);

        typist.type(QStringLiteral("p"));
        QTRY_VERIFY_WITH_TIMEOUT(XPeer().inputIsFree(), 10000);
        QCOMPARE(witness.collect().total(), 0);

        // Input flows to the person's window again.
        witness.takeFocus();
        typist.type(QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(witness.collect().keyPresses >= 1, 5000);
    }

    // A logout ends the session's programs with SIGTERM: input and Caps Lock
    // are given back before the program goes.
    void terminatedWhileCleaning()
    {
        XPeer peer;
        peer.setCapsLock(false);
        QVERIFY(session.panel().click(QStringLiteral("Start Quellpad")));
        QTRY_VERIFY_WITH_TIMEOUT(session.locked(), 10000);
        peer.setCapsLock(true);
        session.program().terminate();
        QVERIFY(session.program().waitForFinished(10000));
        QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(session.program().exitCode(), 0);
        QVERIFY(peer.inputIsFree());
        QVERIFY(!peer.capsLockOn());
        QVERIFY2(session.startProgram(), session.panel().watcherOutput().constData());
    }

    void quitFromTheMenu()
    {
        QVERIFY(session.panel().click(QStringLiteral("Quit Quellpad")));
        QVERIFY(session.program().waitForFinished(10000));
        QCOMPARE(session.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(session.program().exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ProgramEndToEndTest)
#include "tst_program_e2e.moc"
