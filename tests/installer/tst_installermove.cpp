// The move itself against real folders and the user's real freedesktop
// Trash (in the test's private data folder): what is copied, what goes to
// the Trash, what is relaunched, and what a failure leaves behind.

#include "installer/BundleFixture.h"
#include "installer/RecordingDesktop.h"
#include "installer/TestFiles.h"
#include "main/ApplicationIdentity.h"
#include "main/installer/Installer.h"
#include "platform/linux/files/TrashFolder.h"

#include <QSettings>
#include <QTest>

#include <sys/stat.h>

namespace {

// Each error alert must open with this text. The failure cases cut it off by its length and match
// only the rest against the expected reason.
const QString advice =
    QStringLiteral("Move it into the Applications folder in your home folder instead.\n\n");

QString home()
{
    return QDir::homePath();
}

QString applications()
{
    return home() + QStringLiteral("/Applications");
}

// Builds the exact shell text expected from the relaunch. It polls every 0.2 seconds until this
// process is gone, then starts the program in a session of its own. A non-empty volume adds a
// one-second pause and an unmount. The text is only compared, because TestFiles records a start
// instead of running it.
QString relaunchOf(const QString &program, const QString &volume)
{
    QString command = QStringLiteral("while kill -0 ") + QString::number(QCoreApplication::applicationPid()) +
                      QStringLiteral(" 2>/dev/null; do sleep 0.2; done; /usr/bin/setsid -f '") + program +
                      u'\'';
    if (!volume.isEmpty()) {
        command += QStringLiteral("; sleep 1; /usr/bin/gio mount --unmount '") + volume +
                   QStringLiteral("' >/dev/null 2>&1");
    }
    return command;
}

// One pass of the installer with source as the running bundle. The desktop and the three Ui
// callbacks write to the same log, so a test can compare the order of events across them.
struct Run {
    TestFiles files;
    QStringList log;
    bool result = false;

    explicit Run(const QString &source)
    {
        files.runningFrom = {source, false};
        files.roots = fakeRoots();
    }

    // Answers "Move to Applications" and notes the error alert and the end.
    void move()
    {
        RecordingDesktop desktop(log);
        Installer::Ui ui;
        ui.offer = [this](platform::Desktop &, const QString &) {
            log.append(QStringLiteral("offer"));
            return Installer::OfferAnswer{true, false};
        };
        ui.error = [this](platform::Desktop &, const QString &text) {
            log.append(QStringLiteral("error: ") + text);
        };
        // The number is how many programs had been started by this moment, so "terminate after 1"
        // shows that the relaunch was under way before the program was told to end.
        ui.terminate = [this] {
            log.append(QStringLiteral("terminate after ") + QString::number(files.started.size()));
        };
        result = Installer::offerToMoveIfNeeded(files, desktop, ui);
    }

    // Gives the alert's text without the seven characters of "error: ", and an empty string unless
    // exactly one alert was logged.
    QString error() const
    {
        const QStringList errors = log.filter(QStringLiteral("error: "));
        return errors.size() == 1 ? errors[0].mid(7) : QString();
    }
};

// Makes the Trash unusable the way a broken data folder does: where the
// data folder should be there is a plain file.
class BrokenTrash {
public:
    // Needs XDG_DATA_HOME to name an existing folder. Its contents survive under the ".aside"
    // name, and ok stays false if either the rename or the write fails, so callers check it before
    // they rely on the Trash being broken.
    BrokenTrash() : data(qEnvironmentVariable("XDG_DATA_HOME")), aside(data + QStringLiteral(".aside"))
    {
        ok = QFile::rename(data, aside) && writeFile(data, "not a folder", plainMode);
    }
    // The plain file has to go first, as QFile::rename does not replace something that exists.
    // Afterwards the real data folder is back, with whatever the Trash held before.
    ~BrokenTrash()
    {
        QFile::remove(data);
        QFile::rename(aside, data);
    }
    bool ok = false;

private:
    QString data;
    QString aside;
};

} // namespace

// Each case lays out a source on disk, lets Run make the move, then checks the folders, the Trash,
// the recorded start and the log. QtTest calls init() before every data row too, so no row sees
// the files of the one before.
class InstallerMoveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setApplicationIdentity(); }

    void init()
    {
        QSettings().clear();
        for (const QString &folder :
             {applications(), home() + QStringLiteral("/Downloads"), mountBase(), trashPath()})
            QDir(folder).removeRecursively();
        // Some cases leave a plain file or a link at this path. The recursive removal above clears
        // folders but takes away neither of these, and the next case would find it in its way.
        QFile::remove(applications());
    }

    void movesAndRelaunches_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("ejecting"); // empty: a Downloads copy, trashed instead

        QTest::newRow("top of a volume")
            << mountBase() + "/media/user/QUELLPAD/Quellpad" << true << mountBase() + "/media/user/QUELLPAD";
        // The path expected in the unmount command is the folder that holds the bundle, here
        // Disk/Folder and not Disk.
        QTest::newRow("subfolder of a volume") << mountBase() + "/run/media/user/Disk/Folder/Quellpad" << true
                                               << mountBase() + "/run/media/user/Disk/Folder";
        QTest::newRow("Downloads") << home() + "/Downloads/Quellpad" << true << "";
        // A single file has no program inside it: the copy keeps its full name,
        // Quellpad-x86_64.AppImage, and is itself what gets relaunched.
        QTest::newRow("subfolder of Downloads, AppImage")
            << home() + "/Downloads/Apps/Quellpad-x86_64.AppImage" << false << "";
    }

    void movesAndRelaunches()
    {
        QFETCH(QString, source);
        QFETCH(bool, folder);
        QFETCH(QString, ejecting);

        QVERIFY(folder ? writeFolderBundle(source, "new program")
                       : writeFile(source, "new program", executableMode));
        Run run(source);
        run.move();

        QVERIFY(run.result);
        QCOMPARE(run.error(), QString());
        const QString destination = applications() + u'/' + QFileInfo(source).fileName();
        // For the folder /Downloads/Quellpad this gives Applications/Quellpad/quellpad, while an
        // AppImage's program is the destination itself.
        const QString program = folder ? destination + QStringLiteral("/quellpad") : destination;
        if (folder) {
            verifyFolderBundle(destination, "new program");
        } else {
            QCOMPARE(readFile(destination), QByteArray("new program"));
            QCOMPARE(modeOf(destination), executableMode);
        }

        // A Downloads source must be gone from its place and be found whole in the Trash. Looking
        // it up by its original path proves that it was trashed and not simply deleted.
        if (ejecting.isEmpty()) {
            QVERIFY(!QFileInfo::exists(source));
            const QString trashed = trashedFrom(source).item;
            QVERIFY(!trashed.isEmpty());
            QCOMPARE(readFile(folder ? trashed + QStringLiteral("/quellpad") : trashed),
                     QByteArray("new program"));
        } else {
            QVERIFY(QFileInfo::exists(source)); // a volume is detached, not emptied
        }

        QCOMPARE(run.files.started.size(), 1);
        QCOMPARE(run.files.started[0].program, QStringLiteral("/bin/sh"));
        // The whole command is one argument after -c, so the quoting and the unmount part are
        // compared character for character.
        QCOMPARE(run.files.started[0].arguments,
                 QStringList({QStringLiteral("-c"), relaunchOf(program, ejecting)}));
        // Comparing the full log also rules out an error alert, a second offer or a bringToFront
        // call.
        QCOMPARE(run.log, QStringList({QStringLiteral("activate"), QStringLiteral("offer"),
                                       QStringLiteral("terminate after 1")}));
    }

    void existingCopyGoesToTheTrashFirst()
    {
        const QString source = home() + QStringLiteral("/Downloads/Quellpad");
        const QString destination = applications() + QStringLiteral("/Quellpad");
        QVERIFY(writeFolderBundle(source, "new program"));
        QVERIFY(writeFolderBundle(destination, "old program"));
        // A file the new bundle lacks tells a replacement from a merge: had the new copy been
        // written over the old folder, this file would still be there.
        QVERIFY(writeFile(destination + QStringLiteral("/only-in-old"), "old", plainMode));

        Run run(source);
        run.move();

        QVERIFY(run.result);
        verifyFolderBundle(destination, "new program");
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/only-in-old")));
        // Both bundles are named Quellpad when they reach the Trash, so each is looked up by the
        // path it came from and recognised by its program's content.
        const QString oldCopy = trashedFrom(destination).item;
        QVERIFY(!oldCopy.isEmpty());
        QCOMPARE(readFile(oldCopy + QStringLiteral("/quellpad")), QByteArray("old program"));
        QCOMPARE(readFile(oldCopy + QStringLiteral("/only-in-old")), QByteArray("old"));
        QCOMPARE(readFile(trashedFrom(source).item + QStringLiteral("/quellpad")), QByteArray("new program"));
    }

    void failureShowsWhyAndKeepsWhatWasThere_data()
    {
        QTest::addColumn<bool>("oldCopy");
        QTest::addColumn<bool>("trashBroken");
        QTest::addColumn<bool>("uncopyable");
        QTest::addColumn<bool>("applicationsIsAFile");
        // A regular expression, searched for anywhere in the alert after the advice, so the paths
        // in a message need not be spelled out.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("oldCopyTrashed");

        QTest::newRow("old copy cannot be trashed")
            << true << true << false << false << "Unable to create trash directory .*: Not a directory"
            << false;
        QTest::newRow("copy fails") << false << false << true << false << "special file" << false;
        // The old copy is not brought back after this failure: it stays in the Trash and the
        // destination is left empty.
        QTest::newRow("copy fails after the old copy was trashed")
            << true << false << true << false << "special file" << true;
        QTest::newRow("applications folder cannot be made")
            << false << false << false << true << "Error creating directory .*/Applications: File exists"
            << false;
    }

    void failureShowsWhyAndKeepsWhatWasThere()
    {
        QFETCH(bool, oldCopy);
        QFETCH(bool, trashBroken);
        QFETCH(bool, uncopyable);
        QFETCH(bool, applicationsIsAFile);
        QFETCH(QString, reason);
        QFETCH(bool, oldCopyTrashed);

        const QString source = home() + QStringLiteral("/Downloads/Quellpad");
        const QString destination = applications() + QStringLiteral("/Quellpad");
        QVERIFY(writeFolderBundle(source, "new program"));
        if (uncopyable) {
            // Even root cannot copy a named pipe.
            QCOMPARE(mkfifo(QFile::encodeName(source + QStringLiteral("/data/pipe")).constData(), 0600), 0);
        }
        if (oldCopy)
            QVERIFY(writeFolderBundle(destination, "old program"));
        // Only used without an old copy, since a plain file here leaves no folder for one to stand
        // in.
        if (applicationsIsAFile)
            QVERIFY(writeFile(applications(), "a file", plainMode));
        // Held in an optional so that the Trash can be broken after the bundles are written and
        // mended right after the move. If a check returns early, its destructor still restores the
        // data folder.
        std::optional<BrokenTrash> broken;
        if (trashBroken) {
            broken.emplace();
            QVERIFY(broken->ok);
        }

        Run run(source);
        run.move();
        // The checks below look into the Trash, which is out of reach until the data folder is
        // back.
        broken.reset();

        QVERIFY(!run.result);
        const QString error = run.error();
        QVERIFY2(error.startsWith(advice), qPrintable(error));
        QVERIFY2(QRegularExpression(reason).match(error.mid(advice.size())).hasMatch(), qPrintable(error));
        QVERIFY(run.files.started.isEmpty());
        QVERIFY(run.log.filter(QStringLiteral("terminate")).isEmpty());

        verifyFolderBundle(source, "new program"); // the user's copy still runs from where it was
        // With an old copy that never reached the Trash, the destination must be untouched. In the
        // other rows it must not exist at all, even where copying had begun.
        if (oldCopy && !oldCopyTrashed)
            verifyFolderBundle(destination, "old program");
        else
            QVERIFY(!QFileInfo::exists(destination)); // no half-made copy
        if (oldCopyTrashed) {
            QCOMPARE(readFile(trashedFrom(destination).item + QStringLiteral("/quellpad")),
                     QByteArray("old program"));
        }
        if (applicationsIsAFile)
            QCOMPARE(readFile(applications()), QByteArray("a file"));
    }

    // Links on the way can make the destination the very copy that runs:
    // then nothing may go to the Trash, and the error alert says why. A link
    // that is itself the old copy is only a link, and goes.
    void destinationThatIsTheRunningCopy_data()
    {
        QTest::addColumn<QString>("linkAt");
        QTest::addColumn<QString>("linkTo");
        QTest::addColumn<bool>("folder");
        // True where source and destination are one item reached by two paths, false where only
        // the destination's last part is a link.
        QTest::addColumn<bool>("sameItem");

        const QString downloads = home() + QStringLiteral("/Downloads");
        QTest::newRow("Applications leads to Downloads") << applications() << downloads << true << true;
        QTest::newRow("Applications leads to Downloads, AppImage")
            << applications() << downloads << false << true;
        // A relative target is resolved from the folder that holds the link, so "Downloads" in the
        // home folder leads to the same place as the full path.
        QTest::newRow("Applications leads to Downloads by a relative link")
            << applications() << QStringLiteral("Downloads") << true << true;
        QTest::newRow("a link in Applications to the running copy")
            << applications() + QStringLiteral("/Quellpad") << downloads + QStringLiteral("/Quellpad") << true
            << false;
    }

    void destinationThatIsTheRunningCopy()
    {
        QFETCH(QString, linkAt);
        QFETCH(QString, linkTo);
        QFETCH(bool, folder);
        QFETCH(bool, sameItem);

        const QString source = home() + QStringLiteral("/Downloads/Quellpad");
        QVERIFY(folder ? writeFolderBundle(source, "only copy")
                       : writeFile(source, "only copy", executableMode));
        // Makes the Applications folder for the row whose link lies inside it. In the other rows
        // the parent is the home folder, and Applications itself becomes the link.
        QVERIFY(QDir().mkpath(QFileInfo(linkAt).path()));
        QVERIFY(QFile::link(linkTo, linkAt));

        Run run(source);
        run.move();

        if (sameItem) {
            QVERIFY(!run.result);
            const QString error = run.error();
            QVERIFY2(error.startsWith(advice), qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("same")), qPrintable(error));
            QVERIFY(run.files.started.isEmpty());
            QVERIFY(run.log.filter(QStringLiteral("terminate")).isEmpty());
            // The Trash may never have been created, which is just as good as empty. Hidden and
            // System are in the filter so that dot files and dangling links would count as well.
            QVERIFY(!QDir(trashPath() + QStringLiteral("/files")).exists() ||
                    QDir(trashPath() + QStringLiteral("/files"))
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System));
            QVERIFY(QFileInfo(linkAt).isSymLink());
        } else {
            QVERIFY(run.result);
            QCOMPARE(run.error(), QString());
            QVERIFY(!QFileInfo(linkAt).isSymLink());
            verifyFolderBundle(applications() + QStringLiteral("/Quellpad"), "only copy");
            // What was trashed from the destination is still a link, so the link itself went and
            // not the bundle it pointed to. The bundle followed later, under its own path.
            QVERIFY(QFileInfo(trashedFrom(linkAt).item).isSymLink());
            QVERIFY(!trashedFrom(source).item.isEmpty());
            // The source is in the Trash by now, so the check below that it is still in place fits
            // only the refused moves.
            return;
        }
        // The only copy is where it was, whole.
        if (folder)
            verifyFolderBundle(source, "only copy");
        else
            QCOMPARE(readFile(source), QByteArray("only copy"));
    }

    // No old copy exists here, so the source is the only thing to trash, and that comes after the
    // copy has succeeded. Failing to tidy it away must neither raise an alert nor stop the
    // relaunch.
    void sourceThatCannotBeTrashedStaysAndTheRelaunchGoesAhead()
    {
        const QString source = home() + QStringLiteral("/Downloads/Quellpad");
        QVERIFY(writeFolderBundle(source, "new program"));
        Run run(source);
        {
            BrokenTrash broken;
            QVERIFY(broken.ok);
            run.move();
        }

        QVERIFY(run.result);
        QCOMPARE(run.error(), QString());
        verifyFolderBundle(applications() + QStringLiteral("/Quellpad"), "new program");
        QVERIFY(QFileInfo::exists(source + QStringLiteral("/quellpad")));
        QCOMPARE(run.files.started.size(), 1);
        QCOMPARE(run.log.last(), QStringLiteral("terminate after 1"));
    }
};

QTEST_MAIN(InstallerMoveTest)
#include "tst_installermove.moc"
