// The two packages and the install they are made from. The portable
// package: one Quellpad/ folder with the program, its helpers, its desktop
// file and icon, recognised as a movable bundle wherever it is unpacked.
// The system install, as "cmake --install" puts it under its
// prefix and as the .deb puts it under /usr: one layout, listed here, with
// the program finding its helpers where they are.

#include "platform/linux/files/LinuxFiles.h"
#include "support/ChildProcess.h"
#include "support/FileContents.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Stem of the desktop file, metainfo, policy and icon names, and the expected value of the desktop
// file's Icon key. unpackedFolderIsAMovableBundle spells the id out itself, so a new id has to be
// entered there as well.
const QString appId = QStringLiteral("com.tarnwick.Quellpad");

// What a system install holds under its prefix; program: an executable.
struct InstalledFile {
    // Relative to the prefix with no leading slash, the same form as the keys of
    // SystemInstall::files, so the two can be compared directly.
    QString path;
    // Compared with the installed file's executable bit, and also used to pick the files that are
    // run through ldd.
    bool program;
};

// Shared by the layout, library and metadata tests, so an entry added here is checked by all
// three. Each path listed must be present in both installs; what must not be there is up to
// nothingBesideTheLayout.
QList<InstalledFile> systemLayout()
{
    QList<InstalledFile> layout{
        {QStringLiteral("bin/quellpad"), true},
        {QStringLiteral("libexec/quellpad/quellpad-watchdog"), true},
        {QStringLiteral("libexec/quellpad/quellpad-input-access"), true},
        {QStringLiteral("libexec/quellpad/quellpad-remove-input-access"), true},
        {QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"), false},
        {QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"), false},
        {QStringLiteral("share/polkit-1/actions/") + appId + QStringLiteral(".input-access.policy"), false},
        {QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"), false},
    };
    // Both %1 take the same number: 48 gives share/icons/hicolor/48x48/apps/ followed by the id
    // and .png. desktopMetadataIsValid reads the size back out of this path.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        layout.append(
            {QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId + QStringLiteral(".png"),
             false});
    return layout;
}

// The helpers the program starts, each by its name in libexec/quellpad/.
const QStringList startedHelpers{QStringLiteral("quellpad-watchdog"),
                                 QStringLiteral("quellpad-input-access")};

// A key's raw value in a desktop file.
QString entryValue(const QString &desktopFile, const QByteArray &key)
{
    // The '=' is part of what is matched, so "Icon" finds "Icon=..." but not a translated
    // "Icon[de]=...". The first match in the file wins, whichever group it stands in.
    for (const QByteArray &line : readFile(desktopFile).split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    // A missing key gives a null string, which fails the comparisons below because each of them
    // expects some text.
    return {};
}

} // namespace

// initTestCase makes both system installs once and records them by name; most tests then run once
// for each name and look the record up with install(). The portable package is made and unpacked
// by its own test, in a directory of its own.
class InstallerPackageTest : public QObject {
    Q_OBJECT

    // One system install: where its prefix is on disk, the prefix it was made
    // for, and its files (relative to the prefix) with whether each is
    // executable.
    struct SystemInstall {
        // Use root to open files and prefix to check paths written inside them. For the .deb the
        // root is the unpacked deb-root/usr while the prefix is /usr; for "cmake --install" they
        // are the same directory.
        QString root;
        QString prefix;
        QMap<QString, bool> files;
    };

    // Holds the prefix, the .deb and its unpacked trees for the whole run, and deletes them when
    // the test object goes.
    QTemporaryDir work_;
    // Full path of the package, set by packDeb and read again by debianPackageFields.
    QString deb_;
    // Keyed by "cmake --install" and ".deb". The same strings are used as the installName values
    // in the data functions, so they must stay equal.
    QMap<QString, SystemInstall> installs_;

    // An unknown name would insert an empty record rather than fail, so a misspelt name shows up
    // as missing files. Repeated calls with one name refer to the same record, which lets a loop
    // take its begin and end from separate calls.
    const SystemInstall &install(const QString &name) { return installs_[name]; }

    // "cmake --install" of this build under a prefix of the test's own.
    bool installWithCMake()
    {
        const QString prefix = work_.filePath(QStringLiteral("prefix"));
        const ProgramRun installed =
            runProgram(QStringLiteral("cmake"),
                       {QStringLiteral("--install"), qEnvironmentVariable("QUELLPAD_BINARY_DIR"),
                        QStringLiteral("--prefix"), prefix});
        // The caller's QVERIFY reports only that the call failed, so the tool's own output is
        // printed here first.
        if (installed.exitCode != 0) {
            qWarning("%s", qPrintable(installed.output));
            return false;
        }
        SystemInstall result{prefix, prefix, {}};
        // Hidden and System bring in dot files and special entries that a plain listing leaves
        // out, so a stray one is recorded too. Directories are walked but not recorded.
        QDirIterator it(prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            result.files.insert(QDir(prefix).relativeFilePath(file.filePath()), file.isExecutable());
        }
        installs_.insert(QStringLiteral("cmake --install"), result);
        return true;
    }

    // The .deb, made by cpack from this build, listed as dpkg sees it and
    // unpacked where the test can look inside.
    bool packDeb()
    {
        const QString packages = work_.filePath(QStringLiteral("deb"));
        // "-G DEB" selects the generator here, whatever the configuration file lists, and "-B"
        // sends the result to the test's directory instead of the build's.
        const ProgramRun packed =
            runProgram(QStringLiteral(CPACK_COMMAND),
                       {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                        qEnvironmentVariable("QUELLPAD_BINARY_DIR") + QStringLiteral("/CPackConfig.cmake"),
                        QStringLiteral("-B"), packages});
        // Exactly one match is required: with none there is nothing to test, and with two it would
        // be unclear which one debs[0] is.
        const QStringList debs = QDir(packages).entryList({QStringLiteral("quellpad_*.deb")}, QDir::Files);
        if (packed.exitCode != 0 || debs.size() != 1) {
            qWarning("%s", qPrintable(packed.output));
            return false;
        }
        deb_ = packages + u'/' + debs[0];
        const ProgramRun listed =
            runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb_});
        const QString root = work_.filePath(QStringLiteral("deb-root"));
        const ProgramRun unpacked =
            runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb_, root});
        if (listed.exitCode != 0 || unpacked.exitCode != 0) {
            qWarning("%s%s", qPrintable(listed.output), qPrintable(unpacked.output));
            return false;
        }
        // "-rwxr-xr-x root/root 768864 2027-01-02 19:36 ./usr/bin/quellpad"
        SystemInstall result{root + QStringLiteral("/usr"), QStringLiteral("/usr"), {}};
        // The paths and modes come from the package's own listing, not from the unpacked tree, so
        // they are what the archive records for the files.
        for (const QString &line : listed.output.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            // Mode, owner, size, date, time and path make six fields, so a shorter line is no file
            // entry. A mode starting with 'd' is a directory, which the "cmake --install" record
            // leaves out as well.
            if (fields.size() < 6 || fields[0].startsWith(u'd'))
                continue;
            // The path is everything from the sixth field on, joined again in case it has a space.
            // "./usr/bin/quellpad" then loses the six characters of "./usr/" and becomes
            // "bin/quellpad", the same key the other install has.
            QString path = fields.mid(5).join(u' ');
            // Anything outside /usr shows up as a path of its own.
            path = path.startsWith(QStringLiteral("./usr/")) ? path.mid(6)
                                                             : QStringLiteral("(outside /usr) ") + path;
            // An x for owner, group or others counts: "-rwxr-xr-x" gives true, "-rw-r--r--" gives
            // false.
            result.files.insert(path, fields[0].contains(u'x'));
        }
        installs_.insert(QStringLiteral(".deb"), result);
        return true;
    }

    // Rows for the tests that go through a whole install at once. Each value must be a key of
    // installs_.
    static void eachInstall()
    {
        QTest::addColumn<QString>("installName");
        QTest::newRow("cmake --install") << QStringLiteral("cmake --install");
        QTest::newRow(".deb") << QStringLiteral(".deb");
    }

private Q_SLOTS:
    // Qt Test runs this before the other slots and skips them if it fails, so they can rely on
    // both records and on deb_ being set. The directory is checked first because both installs are
    // written into it.
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        QVERIFY(installWithCMake());
        QVERIFY(packDeb());
    }

    // One row for each file of each install, 17 files in two installs, so a failure names the
    // exact file and the others are still checked.
    void systemInstallLayout_data()
    {
        QTest::addColumn<QString>("installName");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("program");
        for (const QString &name : {QStringLiteral("cmake --install"), QStringLiteral(".deb")})
            for (const InstalledFile &file : systemLayout())
                QTest::addRow("%s: %s", qPrintable(name), qPrintable(file.path))
                    << name << file.path << file.program;
    }
    void systemInstallLayout()
    {
        QFETCH(QString, installName);
        QFETCH(QString, path);
        QFETCH(bool, program);
        const SystemInstall &files = install(installName);
        // Presence has to be checked first: value() returns false for a missing path, which would
        // pass for a file that is not a program. The message lists everything the install does
        // hold.
        QVERIFY2(files.files.contains(path), qPrintable(QStringList(files.files.keys()).join(u'\n')));
        QCOMPARE(files.files.value(path), program);
    }

    // No second copy of the portable folder, no helper on everyone's PATH,
    // nothing of the package outside /usr.
    void nothingBesideTheLayout_data() { eachInstall(); }
    void nothingBesideTheLayout()
    {
        QFETCH(QString, installName);
        for (auto file = install(installName).files.cbegin(); file != install(installName).files.cend();
             ++file) {
            const QString &path = file.key();
            // The two conditions cover the folder at the top of the prefix and deeper down. The
            // match is case sensitive, so libexec/quellpad/ is not affected.
            QVERIFY2(!path.startsWith(QStringLiteral("Quellpad/")) &&
                         !path.contains(QStringLiteral("/Quellpad/")),
                     qPrintable(path));
            QVERIFY2(!path.startsWith(QStringLiteral("bin/")) || path == QStringLiteral("bin/quellpad"),
                     qPrintable(path));
            // The marker is the one packDeb puts before a path that does not start with ./usr/.
            QVERIFY2(!path.startsWith(QStringLiteral("(outside /usr)")), qPrintable(path));
        }
    }

    // The program, wherever the install put it, finds each helper where the
    // same install put it.
    void programFindsItsHelpers_data() { eachInstall(); }
    // A probe program is copied into bin/ beside quellpad, so that a search starting from the
    // running program's own location begins where the real one would. It gets the helper names as
    // arguments and has to print one path for each, in the same order.
    void programFindsItsHelpers()
    {
        QFETCH(QString, installName);
        const QString root = install(installName).root;
        const QString probe = root + QStringLiteral("/bin/quellpad-helperprobe");
        // QFile::copy refuses to overwrite, so a probe left there would make the copy fail.
        QFile::remove(probe);
        QVERIFY(QFile::copy(helperProgram(QStringLiteral("quellpad-helperprobe")), probe));
        const ProgramRun found = runProgram(probe, startedHelpers);
        // Removed before the first comparison, because a failing QCOMPARE returns at once and
        // would leave the probe in the install.
        QFile::remove(probe);
        QCOMPARE(found.exitCode, 0);
        QStringList expected;
        for (const QString &helper : startedHelpers)
            expected.append(root + QStringLiteral("/libexec/quellpad/") + helper);
        QCOMPARE(found.output.split(u'\n', Qt::SkipEmptyParts), expected);
    }

    // Every program of the install runs with the system's libraries alone.
    void programsNeedNothingOfTheBuildTree_data() { eachInstall(); }
    void programsNeedNothingOfTheBuildTree()
    {
        QFETCH(QString, installName);
        const SystemInstall &files = install(installName);
        for (const InstalledFile &file : systemLayout()) {
            const QString path = files.root + u'/' + file.path;
            // Only ELF files have libraries for ldd to resolve; a program without that signature,
            // such as a script, is passed over.
            if (!file.program || !readFile(path).startsWith("\177ELF"))
                continue;
            const ProgramRun linked = runProgram(QStringLiteral("ldd"), {path});
            QVERIFY2(linked.exitCode == 0, qPrintable(linked.output));
            QVERIFY2(!linked.output.contains(QStringLiteral("not found")), qPrintable(linked.output));
            // A library resolved from the build directory would be found on this machine but not
            // on a user's, so such a path in ldd's output fails the test even though the program
            // would start here.
            QVERIFY2(!linked.output.contains(qEnvironmentVariable("QUELLPAD_BINARY_DIR")),
                     qPrintable(linked.output));
        }
    }

    // What the desktop, software centres and polkitd read, as their own
    // tools check it, naming the paths of the installed prefix.
    void desktopMetadataIsValid_data() { eachInstall(); }
    void desktopMetadataIsValid()
    {
        QFETCH(QString, installName);
        const SystemInstall &files = install(installName);
        const QString share = files.root + QStringLiteral("/share/");

        const QString desktop = share + QStringLiteral("applications/") + appId + QStringLiteral(".desktop");
        const ProgramRun validated = runProgram(QStringLiteral("desktop-file-validate"), {desktop});
        // Any output fails, not just a bad exit code, so the validator's warnings count too.
        QVERIFY2(validated.exitCode == 0 && validated.output.trimmed().isEmpty(),
                 qPrintable(validated.output));
        // Checked against the prefix, not the root: the .deb's file must say "/usr/bin/quellpad
        // %u" although the test reads it from the unpacked tree. The policy's path below follows
        // the same rule.
        QCOMPARE(entryValue(desktop, "Exec"), files.prefix + QStringLiteral("/bin/quellpad %u"));
        QCOMPARE(entryValue(desktop, "MimeType"), QStringLiteral("x-scheme-handler/quellpad;"));
        QCOMPARE(entryValue(desktop, "Icon"), appId);

        // Without the network: the validator would otherwise fetch the homepage.
        const QString metainfo =
            share + QStringLiteral("metainfo/") + appId + QStringLiteral(".metainfo.xml");
        const ProgramRun appstream =
            runProgram(QStringLiteral("appstreamcli"),
                       {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
        QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.output));
        // Ties the metainfo to the desktop file by name, so the two must be renamed together.
        QVERIFY2(
            readFile(metainfo).contains("<launchable type=\"desktop-id\">" + appId.toUtf8() + ".desktop<"),
            readFile(metainfo).constData());

        // pkexec takes the action whose path is the one it was asked to run.
        const QString policy =
            share + QStringLiteral("polkit-1/actions/") + appId + QStringLiteral(".input-access.policy");
        QVERIFY2(readFile(policy).contains("<annotate key=\"org.freedesktop.policykit.exec.path\">" +
                                           files.prefix.toUtf8() +
                                           "/libexec/quellpad/quellpad-input-access<"),
                 readFile(policy).constData());

        for (const InstalledFile &file : systemLayout()) {
            // The \1 demands the same number on both sides of the x, and the captured number is
            // the expected size: "/48x48/apps/" gives 48. The scalable .svg does not match and is
            // skipped, as are the files that are not icons.
            const QRegularExpressionMatch size =
                QRegularExpression(QStringLiteral("/(\\d+)x\\1/apps/.*\\.png$")).match(file.path);
            if (!size.hasMatch())
                continue;
            // An image that cannot be loaded is null and has width 0, so a missing or broken icon
            // fails the width comparison.
            const QImage icon(files.root + u'/' + file.path, "PNG");
            QCOMPARE(icon.width(), size.captured(1).toInt());
            QCOMPARE(icon.height(), size.captured(1).toInt());
        }
    }

    // The .deb's own fields: its libraries' packages worked out by
    // dpkg-shlibdeps, the programs it starts, and its removal script.
    void debianPackageFields()
    {
        auto field = [this](const QString &name) {
            return runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb_, name});
        };
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("quellpad"));
        const QString depends = field(QStringLiteral("Depends"));
        // The pattern matches whole package names: "libc6" is accepted at the end, before a comma
        // or before a version in brackets, but "libc6-dev" does not count as it.
        for (const QString &package :
             {QStringLiteral("libqt6widgets6"), QStringLiteral("libqt6dbus6"), QStringLiteral("libxcb1"),
              QStringLiteral("libudev1"), QStringLiteral("libsecret-1-0"), QStringLiteral("libc6"),
              QStringLiteral("xdg-utils")})
            QVERIFY2(depends.contains(
                         QRegularExpression(QStringLiteral("(^|, )") + package + QStringLiteral("( |,|$)"))),
                     qPrintable(depends));
        // pkexec has to be a recommendation only, so that the package can be installed on a system
        // without it.
        QVERIFY2(!depends.contains(QStringLiteral("pkexec")), qPrintable(depends));
        QVERIFY2(field(QStringLiteral("Recommends")).contains(QStringLiteral("pkexec")),
                 qPrintable(field(QStringLiteral("Recommends"))));

        // Unpacks the package's control files, among them the maintainer scripts, which are not
        // part of the tree that --extract wrote.
        const QString control = work_.filePath(QStringLiteral("deb-control"));
        QCOMPARE(
            runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), deb_, control}).exitCode, 0);
        const QFileInfo prerm(control + QStringLiteral("/prerm"));
        QVERIFY(prerm.isExecutable());
        // The script it runs is one the package has.
        QVERIFY2(readFile(prerm.filePath()).contains("/usr/libexec/quellpad/quellpad-remove-input-access"),
                 readFile(prerm.filePath()).constData());
        // value() is false both for a missing file and for one without an executable bit, so this
        // one check covers both.
        QVERIFY(install(QStringLiteral(".deb"))
                    .files.value(QStringLiteral("libexec/quellpad/quellpad-remove-input-access")));
    }

    // Makes the portable archive with the generators the configuration names, since no -G is
    // given, then unpacks it and treats the folder as a user's copy: contents, mode, recognition
    // as a bundle, desktop file and libraries.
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

        // The space and the quotes are deliberate: the bundle must be recognised and its program
        // found under a path that needs quoting in a shell.
        const QString unpacked = work.filePath(QStringLiteral("Unpacked 'here'"));
        QVERIFY(QDir().mkpath(unpacked));
        const ProgramRun untarred = runProgram(
            QStringLiteral("tar"), {QStringLiteral("-xzf"), packages + u'/' + archives[0]}, unpacked);
        QVERIFY2(untarred.exitCode == 0, qPrintable(untarred.output));

        // Hidden entries are included, so the archive may put nothing but the one folder into the
        // directory it is unpacked in.
        QCOMPARE(QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Quellpad")});
        const QString bundle = unpacked + QStringLiteral("/Quellpad");
        // An exact list in name order, so a file added to the portable package must be added here
        // at its sorted place. quellpad-remove-input-access belongs to the system installs only.
        QCOMPARE(QDir(bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 QStringList({QStringLiteral("com.tarnwick.Quellpad.desktop"),
                              QStringLiteral("com.tarnwick.Quellpad.svg"), QStringLiteral("quellpad"),
                              QStringLiteral("quellpad-input-access"), QStringLiteral("quellpad-watchdog")}));
        const QString program = bundle + QStringLiteral("/quellpad");
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(program).constData(), &info), 0);
        // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions,
        // so 0755 also means that none of those three is set.
        QCOMPARE(info.st_mode & 07777, mode_t(0755));

        // Checks both directions: from the program's path to its folder, which must not be taken
        // for a system install, and from the folder back to the same program.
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
