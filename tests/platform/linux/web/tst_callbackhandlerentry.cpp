// The quellpad:// handler entry a copy that no package installed writes for
// itself, read back by the desktop's own tools (xdg-mime) in the test's
// private data home.

#include "platform/linux/web/CallbackHandlerEntry.h"
#include "platform/linux/web/StandInBrowser.h"
#include "support/ChildProcess.h"
#include "support/FileContents.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using platform::CallbackHandlerEntry;
using platform::RunningCopy;

// Each test calls update() with an invented copy and then checks the outcome, the file written and
// what xdg-mime answers. The programs named need not exist; the paths serve only as text for the
// Exec line.
class TestCallbackHandlerEntry : public QObject {
    Q_OBJECT

private:
    static QString defaultHandler()
    {
        return runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                    QStringLiteral("x-scheme-handler/quellpad")});
    }
    static QString entryName() { return QStringLiteral(QUELLPAD_APP_ID ".handler.desktop"); }
    static RunningCopy folderCopy(const QString &folder)
    {
        // "/home/u/Quellpad" becomes the program "/home/u/Quellpad/quellpad".
        return {RunningCopy::Kind::BundleFolder, folder, folder + QStringLiteral("/quellpad")};
    }

private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so none sees an entry or a default
    // left by the one before.
    void init()
    {
        leaveTheDesktopEnvironment();
        QDir(applicationsFolder()).removeRecursively();
        // aFolderThatCannotBeMadeFailsQuietly leaves a plain file at this path, which
        // removeRecursively() does not remove; left there, it would block the folder for the next
        // test.
        QFile::remove(applicationsFolder());
        // xdg-mime keeps the chosen defaults here, so removing the entries alone would leave the
        // old choice standing.
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    }

    void entryLivesInTheDataHome()
    {
        QCOMPARE(CallbackHandlerEntry::defaultFilePath(), applicationsFolder() + u'/' + entryName());
    }

    void whatEachCopyRegisters_data()
    {
        // The kind travels as an int, which Qt Test can store without registering the enum as a
        // metatype; the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("unpacked folder")
            << int(RunningCopy::Kind::BundleFolder) << "/home/u/Quellpad/quellpad"
            << QByteArray("/home/u/Quellpad/quellpad %u");
        // The space forces quotes around the program alone: %u stays outside them, since field
        // codes are not to be used inside a quoted argument.
        QTest::newRow("folder needing quotes")
            << int(RunningCopy::Kind::BundleFolder) << "/home/u/My Apps/Quellpad/quellpad"
            << QByteArray("\"/home/u/My Apps/Quellpad/quellpad\" %u");
        QTest::newRow("AppImage") << int(RunningCopy::Kind::AppImage)
                                  << "/home/u/Applications/Quellpad.AppImage"
                                  << QByteArray("/home/u/Applications/Quellpad.AppImage %u");
    }
    void whatEachCopyRegisters()
    {
        QFETCH(int, kind);
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        // The folder is derived from the program: "/home/u/Quellpad/quellpad" gives
        // "/home/u/Quellpad".
        const RunningCopy copy{RunningCopy::Kind(kind), QFileInfo(program).absolutePath(), program};
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update(copy), CallbackHandlerEntry::Outcome::Written);
        const QByteArray text = readFile(entry.filePath());
        QVERIFY2(text.startsWith("[Desktop Entry]\n"), text.constData());
        // The newlines on both sides make this match a whole line, so extra arguments or missing
        // quotes fail the test.
        QVERIFY2(text.contains("\nExec=" + exec + "\n"), text.constData());
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/quellpad;\n"));
        QVERIFY(text.contains("\nNoDisplay=true\n"));
        // Shows that update() also made the entry the default, as the test itself never calls
        // xdg-mime to set one.
        QCOMPARE(defaultHandler(), entryName());
    }

    void aSystemInstallWritesNothing()
    {
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update({RunningCopy::Kind::SystemInstall, "/usr/bin/quellpad", "/usr/bin/quellpad"}),
                 CallbackHandlerEntry::Outcome::NotNeeded);
        // Meaningful only because init() removed the folder first.
        QVERIFY(!QFileInfo::exists(entry.filePath()));
    }

    // The entry is written only when the copy's path changed: a handler the
    // user chose meanwhile stays chosen until the copy moves.
    void theUsersOwnChoiceStaysUntilTheCopyMoves()
    {
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update(folderCopy("/home/u/Quellpad")), CallbackHandlerEntry::Outcome::Written);
        // The rival entry has to declare the scheme and exist as a file before it can stand as a
        // real handler for it.
        QVERIFY(writeFile(applicationsFolder() + QStringLiteral("/other.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                          "MimeType=x-scheme-handler/quellpad;\n"));
        QCOMPARE(
            runTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("other.desktop"),
                                                 QStringLiteral("x-scheme-handler/quellpad")}),
            QString());
        const QByteArray before = readFile(entry.filePath());

        // Same path as the first update, so neither the default nor the file's bytes may change.
        QCOMPARE(entry.update(folderCopy("/home/u/Quellpad")), CallbackHandlerEntry::Outcome::Unchanged);
        QCOMPARE(defaultHandler(), QStringLiteral("other.desktop"));
        QCOMPARE(readFile(entry.filePath()), before);

        // The new folder changes the Exec path, which rewrites the entry and takes the default
        // back from other.desktop.
        QCOMPARE(entry.update(folderCopy("/home/u/Applications/Quellpad")),
                 CallbackHandlerEntry::Outcome::Written);
        QVERIFY(readFile(entry.filePath()).contains("\nExec=/home/u/Applications/Quellpad/quellpad %u\n"));
        QCOMPARE(defaultHandler(), entryName());
    }

    void aFolderThatCannotBeMadeFailsQuietly()
    {
        // A plain file where the folder belongs makes creating it fail even for root, whom
        // permission bits would not stop.
        QVERIFY(writeFile(applicationsFolder(), "not a folder"));
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update(folderCopy("/home/u/Quellpad")), CallbackHandlerEntry::Outcome::Failed);
        QCOMPARE(readFile(applicationsFolder()), QByteArray("not a folder"));
    }
};

QTEST_GUILESS_MAIN(TestCallbackHandlerEntry)
#include "tst_callbackhandlerentry.moc"
