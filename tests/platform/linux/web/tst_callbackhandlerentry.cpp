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

#include <gio/gdesktopappinfo.h>

using platform::CallbackHandlerEntry;
using platform::RunningCopy;

// Runs CallbackHandlerEntry::update() for different kinds and places of a running copy, then
// checks the desktop file it writes and the handler that xdg-mime reports. Each test, and each
// data row, starts from the empty applications folder and default-handler list that init() leaves,
// so the first update for a bundle or AppImage returns Written. Later updates in the same test
// show when an entry is kept, replaced or given back its place as default. The menu test also
// passes the written file to desktop-file-validate and to GLib, with a real program file on disk.
class TestCallbackHandlerEntry : public QObject {
    Q_OBJECT

private:
    // Asks xdg-mime rather than reading mimeapps.list, so a test sees the answer the desktop would
    // get. The answer is a desktop file name without a folder, which is why it is compared with
    // entryName() and not with filePath().
    static QString defaultHandler()
    {
        return runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                    QStringLiteral("x-scheme-handler/quellpad")});
    }
    // The ".handler" part keeps this name apart from the QUELLPAD_APP_ID ".desktop" file that a
    // portable folder carries. The literals are joined at compile time, so the macro must be a
    // string literal.
    static QString entryName() { return QStringLiteral(QUELLPAD_APP_ID ".handler.desktop"); }
    static RunningCopy folderCopy(const QString &folder)
    {
        return {RunningCopy::Kind::BundleFolder, folder, folder + QStringLiteral("/quellpad")};
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. A default chosen through
    // xdg-mime is kept in mimeapps.list, so without removing that file one test's handler would
    // still be the answer in the next.
    void init()
    {
        leaveTheDesktopEnvironment();
        QDir(applicationsFolder()).removeRecursively();
        // removeRecursively() does nothing when the path is a plain file, which is what
        // aFolderThatCannotBeMadeFailsQuietly() leaves there. Removing it as a file lets the next
        // test have its folder again.
        QFile::remove(applicationsFolder());
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    }

    void entryLivesInTheDataHome()
    {
        QCOMPARE(CallbackHandlerEntry::defaultFilePath(), applicationsFolder() + u'/' + entryName());
    }

    void whatEachCopyRegisters_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("unpacked folder")
            << int(RunningCopy::Kind::BundleFolder) << "/home/u/Quellpad/quellpad"
            << QByteArray("/home/u/Quellpad/quellpad %u");
        // The space forces double quotes around the whole program path, while %u stays outside
        // them as an argument of its own.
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
        const RunningCopy copy{RunningCopy::Kind(kind), QFileInfo(program).absolutePath(), program};
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update(copy), CallbackHandlerEntry::Outcome::Written);
        const QByteArray text = readFile(entry.filePath());
        QVERIFY2(text.startsWith("[Desktop Entry]\n"), text.constData());
        // The newlines on both sides make this a match of the whole line, so missing quotes or an
        // extra argument fail it.
        QVERIFY2(text.contains("\nExec=" + exec + "\n"), text.constData());
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/quellpad;\n"));
        // All three rows expect a hidden entry, even the AppImage under /home/u/Applications. The
        // rows of the menu test that expect a visible one build their paths from QDir::homePath()
        // instead.
        QVERIFY(text.contains("\nNoDisplay=true\n"));
        QCOMPARE(defaultHandler(), entryName());
    }

    // Where the copy lives decides whether its entry is also its menu
    // entry, as GLib's reader (GNOME's menus, "Open With") sees it; a copy
    // that is gone is passed over.
    void whereTheCopyLivesDecidesTheMenu_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<bool>("inMenu");
        const int folder = int(RunningCopy::Kind::BundleFolder);
        QTest::newRow("unpacked in Downloads") << folder << "Downloads/Quellpad" << false;
        QTest::newRow("moved into Applications") << folder << "Applications/Quellpad" << true;
        QTest::newRow("in a folder of Applications") << folder << "Applications/Tools/Quellpad" << true;
        // Shares its first letters with Applications, so comparing paths as plain text, without
        // the separator after the folder name, would wrongly show this one.
        QTest::newRow("a folder named like it") << folder << "ApplicationsOld/Quellpad" << false;
        QTest::newRow("AppImage in Applications")
            << int(RunningCopy::Kind::AppImage) << "Applications/Quellpad.AppImage" << true;
        QTest::newRow("AppImage in Downloads")
            << int(RunningCopy::Kind::AppImage) << "Downloads/Quellpad.AppImage" << false;
    }
    void whereTheCopyLivesDecidesTheMenu()
    {
        QFETCH(int, kind);
        QFETCH(QString, bundle);
        QFETCH(bool, inMenu);
        const bool isFolder = RunningCopy::Kind(kind) == RunningCopy::Kind::BundleFolder;
        const QString path = QDir::homePath() + u'/' + bundle;
        // For a folder the program lies inside it: "Downloads/Quellpad" becomes
        // ~/Downloads/Quellpad/quellpad. For an AppImage the one file is both the bundle and the
        // program.
        const QString program = isFolder ? path + QStringLiteral("/quellpad") : path;
        const QString icon = path + QStringLiteral("/" QUELLPAD_APP_ID ".svg");
        QVERIFY(writeFile(program, "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner));
        if (isFolder) {
            // The folder as the portable package has it: its own desktop
            // file, as the build wrote it, and its icon.
            const QString built = qEnvironmentVariable("QUELLPAD_BINARY_DIR") +
                                  QStringLiteral("/bundle/" QUELLPAD_APP_ID ".desktop");
            // QFile::copy() neither makes folders nor overwrites. The program is therefore written
            // first, and each folder row needs a path of its own, because init() does not clear
            // the home folder.
            QVERIFY2(QFile::copy(built, path + QStringLiteral("/" QUELLPAD_APP_ID ".desktop")),
                     qPrintable(built));
            QVERIFY(QFile::copy(qEnvironmentVariable("QUELLPAD_SOURCE_DIR") +
                                    QStringLiteral("/resources/icons/com.tarnwick.Quellpad.svg"),
                                icon));
        }

        CallbackHandlerEntry entry;
        QCOMPARE(entry.update({RunningCopy::Kind(kind), path, program}),
                 CallbackHandlerEntry::Outcome::Written);
        const ProgramRun validated = runProgram(QStringLiteral("desktop-file-validate"), {entry.filePath()});
        // The validator can print warnings and still exit with 0, so the output has to be empty as
        // well.
        QVERIFY2(validated.exitCode == 0 && validated.output.trimmed().isEmpty(),
                 qPrintable(validated.output));
        QCOMPARE(defaultHandler(), entryName());

        GDesktopAppInfo *info =
            g_desktop_app_info_new_from_filename(QFile::encodeName(entry.filePath()).constData());
        QVERIFY2(info, "GLib does not read the entry");
        const bool shown = g_app_info_should_show(G_APP_INFO(info));
        const QString name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info)));
        // g_icon_to_string() returns a new string that must be freed here, while the name and the
        // command line belong to info. Everything is copied into QStrings before the unref, and
        // the checks come after it because a failing QCOMPARE returns from the function at once
        // and would leak info.
        gchar *iconName = g_icon_to_string(g_app_info_get_icon(G_APP_INFO(info)));
        const QString iconText = QString::fromUtf8(iconName);
        g_free(iconName);
        const QString commandLine = QString::fromUtf8(g_app_info_get_commandline(G_APP_INFO(info)));
        g_object_unref(info);
        QCOMPARE(shown, inMenu);
        QCOMPARE(name, QStringLiteral(QUELLPAD_DISPLAY_NAME));
        // This compares with the unquoted path, so the home folder and the bundle names in the
        // rows must hold nothing that needs quoting.
        QVERIFY2(commandLine.startsWith(program + u' '), qPrintable(commandLine));
        // The folder's own picture; an AppImage's is the theme's.
        QCOMPARE(iconText, isFolder ? icon : QStringLiteral(QUELLPAD_APP_ID));
        if (inMenu && isFolder) {
            // What the menu says of it is what the package's own entry says.
            const QByteArray text = readFile(entry.filePath());
            QVERIFY2(text.contains("\nGenericName=Keyboard Cleaning Lock\n"), text.constData());
            QVERIFY2(text.contains("\nCategories=Utility;\n"), text.constData());
        }

        // Deleted, the copy's entry is passed over, in the menu and as the
        // handler.
        QVERIFY(QFile::remove(program));
        info = g_desktop_app_info_new_from_filename(QFile::encodeName(entry.filePath()).constData());
        // Released before the check, since a failing QVERIFY would return without doing it.
        if (info)
            g_object_unref(info);
        QVERIFY(!info);
    }

    // An entry an earlier start wrote for the same copy, hidden from the
    // menu, is brought up to date: the path alone is no reason to keep it.
    void anEntryOfTheSameCopyIsBroughtUpToDate()
    {
        const QString path = QDir::homePath() + QStringLiteral("/Applications/Quellpad");
        const QString program = path + QStringLiteral("/quellpad");
        QVERIFY(writeFile(program, "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner));
        CallbackHandlerEntry entry;
        QVERIFY(
            writeFile(entry.filePath(),
                      "[Desktop Entry]\nType=Application\nName=Quellpad\nExec=" + QFile::encodeName(program) +
                          " %u\nMimeType=x-scheme-handler/quellpad;\nNoDisplay=true\n"));
        QCOMPARE(entry.update(folderCopy(path)), CallbackHandlerEntry::Outcome::Written);
        QVERIFY(readFile(entry.filePath()).contains("\nNoDisplay=false\n"));
        // The second call must recognise the text the first one wrote. If it returned Written each
        // time, every start would make this entry the default again, over a choice made by the
        // user.
        QCOMPARE(entry.update(folderCopy(path)), CallbackHandlerEntry::Outcome::Unchanged);
    }

    void aSystemInstallWritesNothing()
    {
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update({RunningCopy::Kind::SystemInstall, "/usr/bin/quellpad", "/usr/bin/quellpad"}),
                 CallbackHandlerEntry::Outcome::NotNeeded);
        // Meaningful only because init() emptied the folder: no earlier test can have left an
        // entry here.
        QVERIFY(!QFileInfo::exists(entry.filePath()));
    }

    // The entry is written only when the copy's path changed: a handler the
    // user chose meanwhile stays chosen until the copy moves.
    void theUsersOwnChoiceStaysUntilTheCopyMoves()
    {
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update(folderCopy("/home/u/Quellpad")), CallbackHandlerEntry::Outcome::Written);
        QVERIFY(writeFile(applicationsFolder() + QStringLiteral("/other.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                          "MimeType=x-scheme-handler/quellpad;\n"));
        QCOMPARE(
            runTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("other.desktop"),
                                                 QStringLiteral("x-scheme-handler/quellpad")}),
            QString());
        const QByteArray before = readFile(entry.filePath());

        QCOMPARE(entry.update(folderCopy("/home/u/Quellpad")), CallbackHandlerEntry::Outcome::Unchanged);
        // Unchanged has to mean that neither the file nor the registration was touched.
        // Registering again without rewriting the file would pass the text comparison below but
        // fail here.
        QCOMPARE(defaultHandler(), QStringLiteral("other.desktop"));
        QCOMPARE(readFile(entry.filePath()), before);

        QCOMPARE(entry.update(folderCopy("/home/u/Applications/Quellpad")),
                 CallbackHandlerEntry::Outcome::Written);
        QVERIFY(readFile(entry.filePath()).contains("\nExec=/home/u/Applications/Quellpad/quellpad %u\n"));
        // A move rewrites Exec and also takes the default back from other.desktop.
        QCOMPARE(defaultHandler(), entryName());
    }

    void aFolderThatCannotBeMadeFailsQuietly()
    {
        // A plain file where the folder should be stops it from being created, whatever rights the
        // test runs with. The update must report Failed and leave that file as it was.
        QVERIFY(writeFile(applicationsFolder(), "not a folder"));
        CallbackHandlerEntry entry;
        QCOMPARE(entry.update(folderCopy("/home/u/Quellpad")), CallbackHandlerEntry::Outcome::Failed);
        QCOMPARE(readFile(applicationsFolder()), QByteArray("not a folder"));
    }
};

QTEST_GUILESS_MAIN(TestCallbackHandlerEntry)
#include "tst_callbackhandlerentry.moc"
