// The Linux file backend against the real file system: which item is the
// bundle, the user's folders, the freedesktop Trash through GIO, copying
// and starting programs.

#include "platform/linux/files/LinuxFiles.h"
#include "platform/linux/files/TrashFolder.h"
#include "support/FileContents.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Runs LinuxFiles on real files and then checks the disk as well as the returned value. The cases
// build their input in a work folder under the home directory, which init() empties together with
// the Trash, so that no case depends on what an earlier one left. The home folder comes from HOME,
// the Trash from XDG_DATA_HOME and the user-dirs setting from XDG_CONFIG_HOME; all three must
// point at throwaway folders before the program starts, since whole trees below them are deleted.
// Cases that change something init() does not reset, such as the current folder, put it back
// themselves, before the checks where an early return could skip it.
QString home()
{
    return QDir::homePath();
}

// Uses lstat, so a link gives its own mode and a dangling one still has a mode. The value includes
// the file type bits, so an item that exists never yields 0, which stands for a failed call.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class LinuxFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row.
    void init()
    {
        // Two rows of the trash test use the same original path, and trashedFrom() returns the
        // first match, so an entry left from the earlier row could be taken for the new one.
        QDir(trashPath()).removeRecursively();
        QDir(home() + QStringLiteral("/work")).removeRecursively();
    }

    void bundleIsTheItemTheUserMoves_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("desktopFileBeside");
        QTest::addColumn<QString>("appImage");
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<bool>("systemInstall");

        // Even the usr/bin paths lie under the work folder, so in these rows systemInstall cannot
        // come from a real system location: it is expected where the bundle is the bare executable
        // itself.
        const QString work = home() + QStringLiteral("/work");
        QTest::newRow("unpacked bundle folder") << work + "/Downloads/Quellpad/quellpad" << true << QString()
                                                << QString() << work + "/Downloads/Quellpad" << false;
        QTest::newRow("renamed bundle folder") << work + "/Quellpad (1)/quellpad" << true << QString()
                                               << QString() << work + "/Quellpad (1)" << false;
        QTest::newRow("bare executable") << work + "/usr/bin/quellpad" << false << QString() << QString()
                                         << work + "/usr/bin/quellpad" << true;
        // The program runs from the mount, yet the item to move is the image file. That file is
        // never created here, so the answer has to come from the variables.
        QTest::newRow("AppImage") << work + "/mount/usr/bin/quellpad" << false
                                  << work + "/Downloads/Quellpad-x86_64.AppImage" << work + "/mount"
                                  << work + "/Downloads/Quellpad-x86_64.AppImage" << false;
        // The executable lies outside other-mount, so APPIMAGE describes some other program and
        // the desktop file beside the executable decides.
        QTest::newRow("AppImage variables inherited from another AppImage")
            << work + "/Downloads/Quellpad/quellpad" << true << work + "/Other.AppImage"
            << work + "/other-mount" << work + "/Downloads/Quellpad" << false;
        // With no APPDIR there is nothing to show that the executable belongs to the image, so
        // APPIMAGE alone must not be believed.
        QTest::newRow("APPIMAGE without APPDIR")
            << work + "/usr/bin/quellpad" << false << work + "/Other.AppImage" << QString()
            << work + "/usr/bin/quellpad" << true;
    }

    void bundleIsTheItemTheUserMoves()
    {
        QFETCH(QString, executable);
        QFETCH(bool, desktopFileBeside);
        QFETCH(QString, appImage);
        QFETCH(QString, appDir);
        QFETCH(QString, bundle);
        QFETCH(bool, systemInstall);

        QVERIFY(writeFile(executable, "program"));
        if (desktopFileBeside) {
            QVERIFY(writeFile(QFileInfo(executable).absolutePath() +
                                  QStringLiteral("/com.tarnwick.Quellpad.desktop"),
                              "[Desktop Entry]\n"));
        }
        // The folder is made for the inherited variables too, so that row is decided by where the
        // executable lies and not by a missing folder.
        if (!appDir.isEmpty())
            QVERIFY(QDir().mkpath(appDir));
        // Both variables are in place before LinuxFiles is constructed, and stay so until bundle()
        // has answered.
        ScopedEnv image("APPIMAGE", appImage);
        ScopedEnv dir("APPDIR", appDir);

        const platform::Bundle found = platform::LinuxFiles(executable).bundle();
        QCOMPARE(found.path, bundle);
        QCOMPARE(found.systemInstall, systemInstall);
    }

    void theProgramInsideABundle()
    {
        const QString folder = home() + QStringLiteral("/work/Quellpad");
        const QString appImage = home() + QStringLiteral("/work/Quellpad.AppImage");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(appImage, "image"));
        platform::LinuxFiles files;
        // The folder is empty, so the path is where the program belongs, given without looking
        // whether it is there. An AppImage is its own program.
        QCOMPARE(files.executableInBundle(folder), folder + QStringLiteral("/quellpad"));
        QCOMPARE(files.executableInBundle(appImage), appImage);
    }

    void userFolders()
    {
        platform::LinuxFiles files;
        QCOMPARE(files.applicationsPath(), home() + QStringLiteral("/Applications"));
        QCOMPARE(files.volumeRoots(),
                 QStringList({QStringLiteral("/media/"), QStringLiteral("/run/media/")}));
        // Asked before the setting exists, this gives the default; the same object is asked again
        // below and must notice the new file.
        QCOMPARE(files.downloadsPath(), home() + QStringLiteral("/Downloads"));

        // The XDG user-dirs setting moves it, as it does for every other program.
        const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
        QVERIFY(writeFile(userDirs, "XDG_DOWNLOAD_DIR=\"$HOME/Fetched files\"\n"));
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/Fetched files")));
        QCOMPARE(files.downloadsPath(), home() + QStringLiteral("/Fetched files"));
        // init() does not clear the config folder, so a setting left here would move the downloads
        // folder for whatever runs next.
        QFile::remove(userDirs);
    }

    void existsCountsADanglingLink()
    {
        const QString link = home() + QStringLiteral("/work/link");
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/work")));
        // The target is never created. A check that follows links would call this link missing,
        // although its name is taken.
        QVERIFY(QFile::link(home() + QStringLiteral("/work/nowhere"), link));
        platform::LinuxFiles files;
        QVERIFY(files.exists(link));
        QVERIFY(!files.exists(home() + QStringLiteral("/work/nowhere")));
    }

    void makeDirectory()
    {
        platform::LinuxFiles files;
        const QString nested = home() + QStringLiteral("/work/a/b");
        // init() removed the work folder, so the missing parents have to be made as well.
        QCOMPARE(files.makeDirectory(nested), std::nullopt);
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(files.makeDirectory(nested), std::nullopt); // already there

        const QString file = home() + QStringLiteral("/work/file");
        QVERIFY(writeFile(file, "x"));
        // An existing folder counts as success, but a file of that name is an error and must keep
        // its contents.
        const auto error = files.makeDirectory(file);
        QVERIFY(error);
        QVERIFY2(error->description.contains(QStringLiteral("File exists")), qPrintable(error->description));
        QCOMPARE(readFile(file), QByteArray("x"));
    }

    // GIO writes the original path URL-encoded, so the Trash can put back
    // any name, and makes the Trash when the data folder is not there yet.
    void trashKeepsTheItemAndWhereItCameFrom_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("dataFolderMissing");

        QTest::newRow("file") << QStringLiteral("Quellpad.AppImage") << false << false;
        QTest::newRow("folder") << QStringLiteral("Quellpad") << true << false;
        // The name already contains a literal %20, which has to be stored as %2520 or it would
        // decode to a space. The newline has to become %0A, or it would split the Path line in
        // two.
        QTest::newRow("name with space, percent, newline")
            << QStringLiteral("Quell pad%20\n'é") << false << false;
        QTest::newRow("data folder missing") << QStringLiteral("Quellpad") << true << true;
    }

    void trashKeepsTheItemAndWhereItCameFrom()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(bool, dataFolderMissing);

        const QString item = home() + QStringLiteral("/work/") + name;
        // In the folder rows the item comes into being as the parent of the file written.
        QVERIFY(writeFile(folder ? item + QStringLiteral("/quellpad") : item, "program"));
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataFolderMissing)
            QVERIFY(QDir(data).removeRecursively());
        const QString cwd = QDir::currentPath();
        QTemporaryDir elsewhere;
        // An empty current folder shows up anything the Trash code drops there by mistake; the
        // last check looks for it.
        QVERIFY(QDir::setCurrent(elsewhere.path()));

        const auto error = platform::LinuxFiles().trash(item);
        // Restored before the checks, because a failing one returns at once and the temporary
        // folder is then deleted, which would leave later cases in a folder that is gone.
        QDir::setCurrent(cwd);

        QVERIFY2(!error, error ? qPrintable(error->description) : "");
        QVERIFY(!QFileInfo::exists(item));
        const TrashEntry entry = trashedFrom(item);
        QCOMPARE(readFile(folder ? entry.item + QStringLiteral("/quellpad") : entry.item),
                 QByteArray("program"));
        // Compares the raw text of the file, not the decoded path; slashes stay unencoded.
        QCOMPARE(entry.pathLine, QUrl::toPercentEncoding(item, "/"));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void trashFailureGivesTheSystemsReason()
    {
        const QString item = home() + QStringLiteral("/work/Quellpad");
        QVERIFY(writeFile(item, "program"));
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(QDir(data).removeRecursively());
        // A plain file where the data folder should be makes it impossible to create Trash below
        // it.
        QVERIFY(writeFile(data, "not a folder"));

        const auto error = platform::LinuxFiles().trash(item);
        // The folder is put back before the checks, so a failure here does not spoil the cases
        // that follow.
        QFile::remove(data);
        QDir().mkpath(data);

        QVERIFY(error);
        QCOMPARE(error->domain, QStringLiteral("g-io-error-quark"));
        // The whole message is compared, so this depends on GLib's wording and on an English
        // locale.
        QCOMPARE(error->description,
                 QStringLiteral("Unable to create trash directory %1/Trash: Not a directory").arg(data));
        QCOMPARE(readFile(item), QByteArray("program"));
    }

    void copyKeepsPermissionsAndLinks()
    {
        const QString from = home() + QStringLiteral("/work/from/Quellpad");
        const QString to = home() + QStringLiteral("/work/to/Quellpad");
        QVERIFY(writeFile(from + QStringLiteral("/quellpad"), "program",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther));
        QVERIFY(writeFile(from + QStringLiteral("/private/key"), "secret"));
        // Owner-only access differs from what new folders commonly get, so a copy that leaves
        // folder modes to the default is noticed.
        QVERIFY(QFile::setPermissions(from + QStringLiteral("/private"), QFileDevice::ReadOwner |
                                                                             QFileDevice::WriteOwner |
                                                                             QFileDevice::ExeOwner));
        QVERIFY(QFile::link(QStringLiteral("quellpad"), from + QStringLiteral("/run")));
        QVERIFY(QFile::link(QStringLiteral("gone"), from + QStringLiteral("/dangling")));
        // Just the parent is made: copy() refuses a destination that already exists.
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/work/to")));

        const auto error = platform::LinuxFiles().copy(from, to);
        QVERIFY2(!error, error ? qPrintable(error->description) : "");

        // The empty string stands for the copied folder itself. modeOf() does not follow links, so
        // run and dangling must arrive as links.
        for (const QString &entry :
             {QString(), QStringLiteral("/quellpad"), QStringLiteral("/private"),
              QStringLiteral("/private/key"), QStringLiteral("/run"), QStringLiteral("/dangling")})
            QCOMPARE(modeOf(to + entry), modeOf(from + entry));
        QCOMPARE(readFile(to + QStringLiteral("/private/key")), QByteArray("secret"));
        // The link holds the relative name quellpad, which Qt resolves against the link's own
        // folder. A link rewritten to point back at the source would give a path under from.
        QCOMPARE(QFile::symLinkTarget(to + QStringLiteral("/run")), to + QStringLiteral("/quellpad"));
        QVERIFY(QFileInfo(to + QStringLiteral("/dangling")).isSymLink());
    }

    void copyFailureLeavesNothingHalfMade_data()
    {
        QTest::addColumn<bool>("destinationTaken");
        QTest::addColumn<QString>("reason");

        QTest::newRow("destination taken") << true << QStringLiteral("File exists");
        QTest::newRow("special file inside") << false << QStringLiteral("special file");
    }

    void copyFailureLeavesNothingHalfMade()
    {
        QFETCH(bool, destinationTaken);
        QFETCH(QString, reason);

        const QString from = home() + QStringLiteral("/work/from/Quellpad");
        const QString to = home() + QStringLiteral("/work/to/Quellpad");
        QVERIFY(writeFile(from + QStringLiteral("/a/quellpad"), "program"));
        QVERIFY(writeFile(from + QStringLiteral("/z/data"), "data"));
        if (destinationTaken) {
            QVERIFY(writeFile(to + QStringLiteral("/mine"), "keep"));
        } else {
            // Between the two folders, so the copy fails half-way through.
            QCOMPARE(mkfifo(QFile::encodeName(from + QStringLiteral("/m-pipe")).constData(), 0600), 0);
            QVERIFY(QDir().mkpath(home() + QStringLiteral("/work/to")));
        }

        const auto error = platform::LinuxFiles().copy(from, to);

        QVERIFY(error);
        QVERIFY2(error->description.contains(reason), qPrintable(error->description));
        // A taken destination is neither merged into nor cleared. After a failure half-way, the
        // destination folder itself must be gone, with whatever was already copied into it.
        if (destinationTaken) {
            QCOMPARE(QDir(to).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                     QStringList{QStringLiteral("mine")});
            QCOMPARE(readFile(to + QStringLiteral("/mine")), QByteArray("keep"));
        } else {
            QVERIFY(!QFileInfo::exists(to));
        }
        QCOMPARE(readFile(from + QStringLiteral("/a/quellpad")), QByteArray("program"));
    }

    // Started from a folder on a stick, the program must not keep that
    // folder, and with it the stick, busy: it runs in "/".
    void startDetachedReportsWhetherItStartedAndLeavesOurFolder()
    {
        platform::LinuxFiles files;
        const QString stick = home() + QStringLiteral("/work/stick");
        const QString marker = home() + QStringLiteral("/work/started");
        QVERIFY(QDir().mkpath(stick));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(stick));
        // The shell takes the argument after the script as $0 and the next one as $1, so the
        // marker path arrives as $1. It is absolute, so it holds in whatever folder the program
        // runs.
        const bool started = files.startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("pwd > \"$1\""), QStringLiteral("sh"), marker});
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(started);
        // The program runs on its own, and the shell creates the marker empty before pwd writes to
        // it, so the contents are polled rather than the file's existence.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), QByteArray("/\n"), 10000);
        // A program that cannot be started must be reported as false.
        QVERIFY(!files.startDetached(home() + QStringLiteral("/work/no-such-program"), {}));
    }
};

QTEST_MAIN(LinuxFilesTest)
#include "tst_linuxfiles.moc"
