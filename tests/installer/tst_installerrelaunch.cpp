// The relaunch command: its quoting against a real /bin/sh, its exact text,
// and the relaunch for real with a stand-in for the program.

#include "installer/BundleFixture.h"
#include "main/installer/Installer.h"
#include "platform/linux/files/LinuxFiles.h"
#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the shell command that starts the moved program once the old one has ended. Quoting is
// tested by letting /bin/sh print the quoted text back, and the command is compared as text before
// it is run. The last two tests use real processes and learn what happened from files those
// processes write. As the started programs are detached from the shell, these tests poll for the
// files instead of waiting for a child.
platform::ShellTools linuxTools()
{
    return platform::LinuxFiles().shellTools();
}

// Empty parts are skipped, so the newline at the end adds no line: "old 12\n" counts as one.
QStringList logLines(const QString &path)
{
    return QString::fromUtf8(readFile(path)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class InstallerRelaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quotedPathReachesTheCommandUnchanged_data()
    {
        QTest::addColumn<QString>("path");

        QTest::newRow("single quote") << QStringLiteral("/home/user/Applications/Quellpad's Copy");
        QTest::newRow("only quotes") << QStringLiteral("'''");
        QTest::newRow("spaces") << QStringLiteral("/home/user/My  Apps/Quellpad ");
        QTest::newRow("command substitution") << QStringLiteral("/tmp/$(touch pwned)/Quellpad");
        QTest::newRow("backticks") << QStringLiteral("/tmp/`touch pwned`/Quellpad");
        QTest::newRow("variables and globs") << QStringLiteral("/tmp/$HOME/${PATH}/*/?/~");
        QTest::newRow("newline") << QStringLiteral("/tmp/one\ntwo; touch pwned");
        QTest::newRow("leading dash") << QStringLiteral("-n");
        QTest::newRow("operators") << QStringLiteral("a;b|c&d>e<f\\g\"h");
        QTest::newRow("not ASCII") << QStringLiteral("/home/user/Téléchargements/Quellpad");
        QTest::newRow("empty") << QString();
    }

    void quotedPathReachesTheCommandUnchanged()
    {
        QFETCH(QString, path);

        // An empty working directory serves as a trap: if the shell ran any of the "touch pwned"
        // texts, the file would appear here and the last check would fail.
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        QProcess shell;
        shell.setWorkingDirectory(cwd.path());
        // The path is an argument and not the format, so percent signs or backslashes in it are
        // printed as they are, and no newline is added.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), "printf %s " + Installer::quote(path)});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(shell.readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), path);
        QVERIFY(QDir(cwd.path()).isEmpty());
    }

    void quoteWritesAQuoteAsQuoteBackslashQuoteQuote()
    {
        // Nothing can be escaped inside single quotes, so the quote is closed, a backslashed quote
        // is written and a new quote opened. Without the C++ escaping, the shell sees
        // 'Quellpad'\''s Copy.app' for the last part.
        QCOMPARE(Installer::quote(QStringLiteral("/Applications/Quellpad's Copy.app")),
                 QStringLiteral("'/Applications/Quellpad'\\''s Copy.app'"));
    }

    void commandText_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("program");
        // The volume to unmount, or no value when the program did not come from one; the command
        // then ends after starting the program.
        QTest::addColumn<std::optional<QString>>("ejecting");
        QTest::addColumn<QString>("command");

        // kill -0 sends no signal and only tells whether the process exists, so the loop polls
        // every 0.2 seconds until it has gone. setsid -f starts the program in a session of its
        // own and returns, letting the shell go on to the unmount a second later.
        QTest::newRow("from a volume")
            << qint64(812) << QStringLiteral("/home/user/Applications/Quellpad/quellpad")
            << std::optional<QString>(QStringLiteral("/media/user/Quellpad"))
            << QStringLiteral("while kill -0 812 2>/dev/null; do sleep 0.2; done; /usr/bin/setsid -f "
                              "'/home/user/Applications/Quellpad/quellpad'; sleep 1; /usr/bin/gio mount "
                              "--unmount '/media/user/Quellpad' >/dev/null 2>&1");
        QTest::newRow("from Downloads")
            << qint64(4194304) << QStringLiteral("/home/user/Applications/Quellpad.AppImage")
            << std::optional<QString>()
            << QStringLiteral("while kill -0 4194304 2>/dev/null; do sleep 0.2; done; /usr/bin/setsid -f "
                              "'/home/user/Applications/Quellpad.AppImage'");
        // Both paths need quoting on their own: "It's" becomes 'It'\''s' just as "o'neil" does.
        QTest::newRow("quotes in both paths")
            << qint64(7) << QStringLiteral("/home/o'neil/Applications/Quellpad/quellpad")
            << std::optional<QString>(QStringLiteral("/media/o'neil/It's"))
            << QStringLiteral(
                   "while kill -0 7 2>/dev/null; do sleep 0.2; done; /usr/bin/setsid -f "
                   "'/home/o'\\''neil/Applications/Quellpad/quellpad'; sleep 1; /usr/bin/gio mount "
                   "--unmount '/media/o'\\''neil/It'\\''s' >/dev/null 2>&1");
    }

    void commandText()
    {
        QFETCH(qint64, pid);
        QFETCH(QString, program);
        QFETCH(std::optional<QString>, ejecting);
        QFETCH(QString, command);

        QCOMPARE(Installer::relaunchCommand(pid, program, ejecting, linuxTools()), command);
    }

    // The command run by a real shell with the real tools: nothing starts
    // while the watched process lives; then the program starts and the
    // detach of a path that is no mount says nothing.
    void commandWaitsThenStartsAndDetachesQuietly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString started = dir.filePath(QStringLiteral("started"));
        const QString program = dir.filePath(QStringLiteral("it's a $(program)"));
        // The script writes its own path and the number of its arguments. A path that was split or
        // expanded on the way would not start it or would change what it writes.
        QVERIFY(
            writeFile(program, "#!/bin/sh\necho \"$0 $#\" > '" + started.toUtf8() + "'\n", executableMode));
        const QString volume = dir.filePath(QStringLiteral("Disk 'one'"));
        QVERIFY(QDir().mkpath(volume));

        QProcess watched;
        // Blocks on its input, so the test decides when it ends by closing the channel.
        watched.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
        QVERIFY(watched.waitForStarted());
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     Installer::relaunchCommand(watched.processId(), program, volume, linuxTools())});
        QVERIFY(shell.waitForStarted());

        // Long enough for about three rounds of the 0.2 second loop.
        QTest::qWait(600);
        QVERIFY(!QFileInfo::exists(started));
        QCOMPARE(shell.state(), QProcess::Running);

        watched.closeWriteChannel();
        // Also collects the ended child. Until then it remains as a zombie, which still answers
        // kill -0 and would keep the shell in its loop.
        QVERIFY(watched.waitForFinished(10000));
        QVERIFY(shell.waitForFinished(20000));
        // The exit code is not compared: the command ends with the unmount, which fails on a plain
        // folder, and the shell passes that code on.
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.readAllStandardOutput(), QByteArray());
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        // The program is detached, so the end of the shell does not mean it has written anything
        // yet.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 10000);
        // Polled again because the redirection creates the file empty before echo fills it.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(started), program.toUtf8() + " 0\n", 10000);
        QVERIFY(QFileInfo::exists(volume));
    }

    // The stand-in for the program relaunches a copy of itself in a folder
    // bundle and lingers after handing over; the copy must start only once
    // the old process is gone, and only once.
    void relaunchStartsTheNewCopyAfterTheOldOneExits()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bundle = dir.filePath(QStringLiteral("Applications/Quellpad 'new'"));
        const QString copy = bundle + QStringLiteral("/quellpad");
        QVERIFY(QDir().mkpath(bundle));
        // QFile::copy() carries the permissions over, so the copy can be executed.
        QVERIFY(QFile::copy(helperProgram(QStringLiteral("quellpad-relaunchprobe")), copy));
        QVERIFY(writeFile(bundle + QStringLiteral("/com.tarnwick.Quellpad.desktop"), "[Desktop Entry]\n",
                          plainMode));
        const QString log = dir.filePath(QStringLiteral("log"));

        // The old instance was started from a folder on the stick; the new
        // copy must not hold it, or the stick could not be unmounted.
        const QString stick = dir.filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        QProcess old;
        old.setWorkingDirectory(stick);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QP_HELPER_LOG"), log);
        environment.insert(QStringLiteral("QP_HELPER_BUNDLE"), bundle);
        // Taken out of the copied environment so that the first instance starts without it,
        // whatever the test itself was started with.
        environment.remove(QStringLiteral("QP_HELPER_OLD_PID"));
        old.setProcessEnvironment(environment);
        old.setProcessChannelMode(QProcess::ForwardedChannels);
        old.start(helperProgram(QStringLiteral("quellpad-relaunchprobe")), {});
        QVERIFY(old.waitForStarted());
        // Read while the process runs, since processId() returns 0 once it has ended.
        const QString oldPid = QString::number(old.processId());
        QVERIFY(old.waitForFinished(20000));
        QCOMPARE(old.exitStatus(), QProcess::NormalExit);
        QCOMPARE(old.exitCode(), 0);

        // One line each for the old start, the old exit and the new start.
        QTRY_COMPARE_WITH_TIMEOUT(logLines(log).size(), 3, 20000);
        // Long enough for a second start, were there one.
        QTest::qWait(1000);
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 3);
        // The order of the lines is the proof: the old process logs its exit before the new one
        // logs its start.
        QCOMPARE(lines[0], QStringLiteral("old ") + oldPid);
        QCOMPARE(lines[1], QStringLiteral("old-exit ") + oldPid);
        // Only the first two fields can be taken from this split, because the bundle's path
        // contains a space. The rest is checked by comparing the whole line below.
        const QStringList fresh = lines[2].split(u' ');
        QCOMPARE(fresh.first(), QStringLiteral("new"));
        QVERIFY(fresh[1] != oldPid);
        // The canonical path allows for a temporary folder reached through a symbolic link. The
        // working directory "/" shows that the new copy does not keep the stick busy.
        QCOMPARE(lines[2], QStringLiteral("new %1 %2 old-alive=no cwd=/")
                               .arg(fresh[1], QFileInfo(copy).canonicalFilePath()));
    }
};

QTEST_MAIN(InstallerRelaunchTest)
#include "tst_installerrelaunch.moc"
