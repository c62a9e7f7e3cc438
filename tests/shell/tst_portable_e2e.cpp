// A copy of Quellpad that no package installed, used as a person would: the
// real program unpacked into a folder of its own (beside its desktop file,
// as the portable package has it) on an X server with a window manager, a
// stand-in panel, a real keyring, the stand-in account service and the
// stand-in browser. Nobody registers it as the quellpad:// handler: it does
// so itself, so a sign-in comes back to it. Later starts of the program,
// from any copy, only bring its guide up; once it quits, the next start
// runs. Moved into ~/Applications, the copy puts itself into the menu.

#include "support/ChildProcess.h"
#include "support/ClientWindows.h"
#include "support/DesktopSession.h"
#include "support/FileContents.h"
#include "support/StandInDesktop.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QProcess>
#include <QTest>

using namespace xpeer;

namespace {

constexpr std::uint32_t returnKey = 0xff0d;

} // namespace

class PortableCopyEndToEndTest : public QObject {
    Q_OBJECT

private:
    DesktopSession session;
    // (No space in it: xdg-open's generic mode, which the stand-in desktop uses,
    // takes the first word of Exec as the program, quotes and all.)
    const QString folder_ = QDir::homePath() + QStringLiteral("/PortableApps/Quellpad");

    static QString handlerEntry()
    {
        return applicationsFolder() + QStringLiteral("/" QUELLPAD_APP_ID ".handler.desktop");
    }
    struct SecondStart {
        int exitCode = -1;
        QByteArray errors;
    };
    SecondStart startAgain(const QStringList &arguments)
    {
        QProcess second;
        second.start(DesktopSession::thisBuildsProgram(), arguments);
        SecondStart result;
        if (second.waitForFinished(20000) && second.exitStatus() == QProcess::NormalExit) {
            result.exitCode = second.exitCode();
        } else {
            second.kill();
            second.waitForFinished(5000);
        }
        result.errors = second.readAllStandardError();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString started =
            session.start({QStringLiteral("--auto-approve"), QStringLiteral("ann@example.com:Ann")});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString problem = registerStandInBrowser();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The portable package's folder: the program and its desktop file,
        // whose Exec names no path.
        QVERIFY(QDir().mkpath(folder_));
        QVERIFY(QFile::copy(DesktopSession::thisBuildsProgram(), folder_ + QStringLiteral("/quellpad")));
        QVERIFY(writeFile(folder_ + QStringLiteral("/" QUELLPAD_APP_ID ".desktop"),
                          "[Desktop Entry]\nType=Application\nName=Quellpad\nExec=quellpad %u\n"
                          "MimeType=x-scheme-handler/quellpad;\n",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::setPermissions(folder_ + QStringLiteral("/quellpad"), QFileDevice::ReadOwner |
                                                                                 QFileDevice::WriteOwner |
                                                                                 QFileDevice::ExeOwner));

        QVERIFY(session.startWindowManager());
    }

    void portableCopyRegistersItselfAndSignsIn()
    {
        QVERIFY2(session.startProgram(folder_ + QStringLiteral("/quellpad")),
                 session.panel().watcherOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(session.guide() != XCB_NONE, 20000);

        // This copy, by its absolute path, handles quellpad:// links now.
        const QByteArray entry = readFile(handlerEntry());
        QVERIFY2(entry.contains("\nExec=" + QFile::encodeName(folder_) + "/quellpad %u\n"),
                 entry.constData());
        QVERIFY(entry.contains("\nMimeType=x-scheme-handler/quellpad;\n"));
        QVERIFY(entry.contains("\nNoDisplay=true\n"));
        QCOMPARE(runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                      QStringLiteral("x-scheme-handler/quellpad")}),
                 QStringLiteral(QUELLPAD_APP_ID ".handler.desktop"));

        // Return is "Create free account": the browser's redirect comes back
        // to this copy, and the sign-in is kept.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), session.guide(), 10000);
        XTypist typist;
        QVERIFY(typist.isUsable());
        typist.key(returnKey);
        typist.flush();
        QTRY_VERIFY_WITH_TIMEOUT(session.accounts().storedToken().has_value(), 30000);
    }

    // Started again, from another copy or the same, with anything on the
    // command line but one callback: the running copy's guide comes up, as
    // its "Getting Started…" item brings it, and nothing else starts.
    void secondStartBringsUpTheGuide_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("an option") << QStringList{QStringLiteral("--help")};
        QTest::newRow("malformed link") << QStringList{QStringLiteral("quellpad://[bad")};
        QTest::newRow("two links") << QStringList{QStringLiteral("quellpad://auth?a=1"),
                                                  QStringLiteral("quellpad://auth?b=2")};
    }
    void secondStartBringsUpTheGuide()
    {
        QFETCH(QStringList, arguments);
        if (const xcb_window_t open = session.guide())
            closeClient(open);
        QTRY_COMPARE_WITH_TIMEOUT(session.guide(), xcb_window_t(XCB_NONE), 10000);

        const SecondStart second = startAgain(arguments);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.errors, QByteArray("Quellpad is already running.\n"));
        QTRY_VERIFY_WITH_TIMEOUT(session.guide() != XCB_NONE, 10000);
        QCOMPARE(session.panel().watcherOutput().count("registered "), 1);
        QCOMPARE(session.program().state(), QProcess::Running);
    }

    // The browser's start with a callback says nothing and leaves the guide be.
    void callbackStartIsQuiet()
    {
        closeClient(session.guide());
        QTRY_COMPARE_WITH_TIMEOUT(session.guide(), xcb_window_t(XCB_NONE), 10000);
        const SecondStart second = startAgain({QStringLiteral("quellpad://auth?state=stale")});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.errors, QByteArray());
        QTest::qWait(300);
        QCOMPARE(session.guide(), xcb_window_t(XCB_NONE));
        QVERIFY(session.accounts().storedToken().has_value());
    }

    // An alert opens in front of the window the user was using, although no
    // other window of the program is shown.
    void alertComesInFrontOfTheUsersWindow()
    {
        if (const xcb_window_t open = session.guide())
            closeClient(open);
        QTRY_COMPARE_WITH_TIMEOUT(session.guide(), xcb_window_t(XCB_NONE), 10000);
        XWitness users(QRect(500, 100, 300, 200));
        XTypist typist;
        QVERIFY(users.isUsable() && typist.isUsable());
        QTRY_VERIFY_WITH_TIMEOUT(users.isViewable(users.window()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QPoint inside = onScreen(users, users.window(), QPoint(20, 20));
                typist.moveTo(inside.x(), inside.y());
                typist.click();
                typist.flush();
                return activeWindow() != XCB_NONE && windowName(users, activeWindow()) != "Quellpad";
            }(),
            5000);

        // A folder where the autostart entry belongs: Open at Login fails.
        const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") +
                              QStringLiteral("/autostart/" QUELLPAD_APP_ID ".desktop");
        QFile::remove(entry); // the guide's switch turned it on at sign-in
        QVERIFY(writeFile(entry + QStringLiteral("/in-the-way"), "x"));
        QVERIFY(session.panel().clickWithoutWaiting(QStringLiteral("Open at Login")));
        QTRY_VERIFY_WITH_TIMEOUT(session.guide() != XCB_NONE, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), session.guide(), 10000);

        typist.key(returnKey);
        typist.flush();
        QTRY_COMPARE_WITH_TIMEOUT(session.guide(), xcb_window_t(XCB_NONE), 10000);
        QVERIFY(QDir(entry).removeRecursively());
    }

    // Quit, the next start is the running instance; the handler entry,
    // written for this copy already, is left as it is.
    void afterQuitTheNextStartRuns()
    {
        const QDateTime written = QFileInfo(handlerEntry()).lastModified();
        QVERIFY(session.panel().click(QStringLiteral("Quit Quellpad")));
        QVERIFY(session.program().waitForFinished(10000));
        QCOMPARE(session.program().exitCode(), 0);
        QVERIFY2(session.startProgram(folder_ + QStringLiteral("/quellpad")),
                 session.panel().watcherOutput().constData());
        QTest::qWait(500);
        QCOMPARE(QFileInfo(handlerEntry()).lastModified(), written);
        QVERIFY(session.panel().click(QStringLiteral("Quit Quellpad")));
        QVERIFY(session.program().waitForFinished(10000));
    }

    // The copy moved into ~/Applications, as the offer moves it, and started
    // from there: its entry is now in the menu, with the folder's icon, and
    // starts it by its new path.
    void movedIntoApplicationsItIsInTheMenu()
    {
        const QString moved = QDir::homePath() + QStringLiteral("/Applications/Quellpad");
        QVERIFY(QDir().mkpath(moved));
        for (const QString &name : {QStringLiteral("quellpad"), QStringLiteral(QUELLPAD_APP_ID ".desktop")})
            QVERIFY(QFile::copy(folder_ + u'/' + name, moved + u'/' + name));
        const QString icon = moved + QStringLiteral("/" QUELLPAD_APP_ID ".svg");
        QVERIFY(QFile::copy(qEnvironmentVariable("QUELLPAD_SOURCE_DIR") +
                                QStringLiteral("/resources/icons/com.tarnwick.Quellpad.svg"),
                            icon));

        QVERIFY2(session.startProgram(moved + QStringLiteral("/quellpad")),
                 session.panel().watcherOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(handlerEntry()).contains("\nNoDisplay=false\n"), 10000);
        const QByteArray entry = readFile(handlerEntry());
        QVERIFY2(entry.contains("\nExec=" + QFile::encodeName(moved) + "/quellpad %u\n"), entry.constData());
        QVERIFY2(entry.contains("\nIcon=" + QFile::encodeName(icon) + "\n"), entry.constData());
        const ProgramRun validated = runProgram(QStringLiteral("desktop-file-validate"), {handlerEntry()});
        QVERIFY2(validated.exitCode == 0 && validated.output.trimmed().isEmpty(),
                 qPrintable(validated.output));
        QCOMPARE(runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                      QStringLiteral("x-scheme-handler/quellpad")}),
                 QStringLiteral(QUELLPAD_APP_ID ".handler.desktop"));
        QVERIFY(session.panel().click(QStringLiteral("Quit Quellpad")));
        QVERIFY(session.program().waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(PortableCopyEndToEndTest)
#include "tst_portable_e2e.moc"
