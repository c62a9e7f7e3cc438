// The portable package: one Quellpad/ folder with the program, its helpers,
// its desktop file and icon, recognised as a movable bundle wherever it is
// unpacked.

#include "platform/linux/files/LinuxFiles.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

} // namespace

class InstallerPackageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unpackedFolderIsAMovableBundle()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString packages = work.filePath(QStringLiteral("packages"));
        const ProgramRun packed =
            runProgram(QStringLiteral(CPACK_COMMAND),
                       {QStringLiteral("--config"),
                        qEnvironmentVariable("QUELLPAD_BINARY_DIR") + QStringLiteral("/CPackConfig.cmake"),
                        QStringLiteral("-B"), packages});
        QVERIFY2(packed.exitCode == 0, qPrintable(packed.output));
        const QStringList archives = QDir(packages).entryList({QStringLiteral("*.tar.gz")}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        QVERIFY2(archives[0].startsWith(QStringLiteral("Quellpad-")), qPrintable(archives[0]));

        const QString unpacked = work.filePath(QStringLiteral("Unpacked 'here'"));
        QVERIFY(QDir().mkpath(unpacked));
        const ProgramRun untarred = runProgram(
            QStringLiteral("tar"), {QStringLiteral("-xzf"), packages + u'/' + archives[0]}, unpacked);
        QVERIFY2(untarred.exitCode == 0, qPrintable(untarred.output));

        QCOMPARE(QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Quellpad")});
        const QString bundle = unpacked + QStringLiteral("/Quellpad");
        QCOMPARE(QDir(bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 QStringList({QStringLiteral("com.tarnwick.Quellpad.desktop"),
                              QStringLiteral("com.tarnwick.Quellpad.svg"), QStringLiteral("quellpad"),
                              QStringLiteral("quellpad-evdev-watchdog"),
                              QStringLiteral("quellpad-input-access"), QStringLiteral("quellpad-watchdog")}));
        const QString program = bundle + QStringLiteral("/quellpad");
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(program).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0755));

        const platform::Bundle found = platform::LinuxFiles(program).bundle();
        QCOMPARE(found.path, bundle);
        QVERIFY(!found.systemInstall);
        QCOMPARE(platform::LinuxFiles().executableInBundle(bundle), program);

        const ProgramRun validated = runProgram(QStringLiteral("desktop-file-validate"),
                                                {bundle + QStringLiteral("/com.tarnwick.Quellpad.desktop")});
        QVERIFY2(validated.exitCode == 0, qPrintable(validated.output));

        // Nothing of the build tree is needed: every library is found by the
        // system's loader.
        const ProgramRun linked = runProgram(QStringLiteral("ldd"), {program});
        QVERIFY2(linked.exitCode == 0, qPrintable(linked.output));
        QVERIFY2(!linked.output.contains(QStringLiteral("not found")), qPrintable(linked.output));
        QVERIFY2(!linked.output.contains(qEnvironmentVariable("QUELLPAD_BINARY_DIR")),
                 qPrintable(linked.output));
    }
};

QTEST_MAIN(InstallerPackageTest)
#include "tst_installerpackage.moc"
