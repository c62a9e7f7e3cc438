// The autostart entry against real files in the test's private
// XDG_CONFIG_HOME, read back with GLib's desktop-entry reader, which is what
// GNOME's session uses to start it.

#include "platform/linux/loginitem/DesktopEntryFile.h"
#include "platform/linux/loginitem/XdgAutostartEntry.h"
#include "support/ChildProcess.h"
#include "support/FileContents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gdesktopappinfo.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::DesktopEntryFile;
using platform::LoginItem;
using platform::XdgAutostartEntry;

namespace {

// An entry that starts a program that is there: this test's own.
QByteArray plainEntry()
{
    // The path goes in unquoted, so the rows built on this need a build folder without spaces or
    // reserved characters. The text ends in a newline and has one group, so a key a row appends
    // lands in [Desktop Entry].
    return "[Desktop Entry]\nType=Application\nName=Quellpad\nExec=" +
           QFile::encodeName(QCoreApplication::applicationFilePath()) + "\n";
}

// Root writes into read-only folders anyway; while this lives, this thread
// loses that privilege, so the folder's permissions count as for a user.
class DacOverrideDropped {
public:
    // Reads the thread's capability sets, clears one effective bit and writes them back. If the
    // read fails, changed_ stays false and the destructor leaves the thread alone.
    DacOverrideDropped()
    {
        // The version 3 header makes the kernel fill two data structs, the low and the high 32
        // capability bits, so saved_ must have two elements.
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // CAP_DAC_OVERRIDE is capability 1, so the mask is 1 << 1 = 2 in the first struct. Only
        // the effective set loses it: the bit stays in the permitted set, which is what lets the
        // destructor raise it again.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        // Clearing a bit that was not set also succeeds, so for an ordinary user changed_ becomes
        // true and the destructor just writes the same sets back.
        changed_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    // Must run on the thread that built the object, as the sets belong to a thread and not to the
    // process.
    ~DacOverrideDropped()
    {
        if (changed_)
            syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the privilege when it died, while the first object was still meant to
    // hold it down.
    DacOverrideDropped(const DacOverrideDropped &) = delete;
    DacOverrideDropped &operator=(const DacOverrideDropped &) = delete;

private:
    // A pid of 0 means the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// Asks the file system by creating a file, since the mode bits alone do not tell whether this
// process is bound by them.
bool canCreateFileIn(const QString &folder)
{
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    // The probe must not stay behind, or the folder would no longer be as the case set it up.
    probe.remove();
    return true;
}

} // namespace

// Each case, and each row of a _data function, runs between init() and cleanup(), so it starts
// without an autostart folder and without AppImage variables. The cases write entry files
// themselves or let registerItem() do it, then judge the result by status(), by the file's bytes
// or by GLib.
class TestXdgAutostartEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void entryLivesInTheConfigHome_data();
    void entryLivesInTheConfigHome();
    void statusFollowsTheFile_data();
    void statusFollowsTheFile();
    void statusNeedsTheProgramToBeThere_data();
    void statusNeedsTheProgramToBeThere();
    void programOfExec_data();
    void programOfExec();
    void anEntryOfAMovedCopyIsRegisteredAgain();
    void registerAndUnregisterRoundTrip();
    void registerSwitchesOnAUsersEntryInPlace();
    void anotherAppImagesVariablesAreNotThisProgram();
    void execQuoting_data();
    void execQuoting();
    void sessionStartsAProgramWithAnAwkwardPath();
    void failuresCarryTheSystemsText_data();
    void failuresCarryTheSystemsText();

private:
    // Taken from the path the entry itself uses, so it follows XDG_CONFIG_HOME as it is set at the
    // moment of the call.
    QString autostartFolder() const { return QFileInfo(XdgAutostartEntry::defaultFilePath()).absolutePath(); }
    // As an AppImage's runtime sets it up for the program it mounted.
    static void runInsideAnAppImage(const QByteArray &image)
    {
        // APPDIR is the folder this test runs from, so the running program lies inside the mount
        // the variables describe and the entry is expected to name the image. The variables stay
        // set until cleanup() removes them.
        qputenv("APPIMAGE", image);
        qputenv("APPDIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    }
};

// Leaves no autostart folder at all, so cases that need one depend on writeFile() or
// registerItem() to make it.
void TestXdgAutostartEntry::init()
{
    // The shell that starts the tests may itself have been opened from an AppImage and pass these
    // on.
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
    // Some cases leave a plain file where the folder belongs.
    QFile::remove(autostartFolder());
    // Also true when there is no such folder, so the first case passes here.
    QVERIFY(QDir(autostartFolder()).removeRecursively());
}

void TestXdgAutostartEntry::cleanup()
{
    // The read-only folder rows end with a folder that has no write permission, and init() could
    // not delete an entry inside it. This runs after failed and skipped rows too; where there is
    // no folder the call fails and its result is ignored.
    QFile::setPermissions(autostartFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
}

void TestXdgAutostartEntry::entryLivesInTheConfigHome_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("set") << QByteArray("/tmp/elsewhere")
                         << "/tmp/elsewhere/autostart/com.tarnwick.Quellpad.desktop";
    // An empty value counts as unset and falls back to ~/.config, and so does a relative one in
    // the next row.
    QTest::newRow("empty") << QByteArray("") << home + "/.config/autostart/com.tarnwick.Quellpad.desktop";
    QTest::newRow("relative is ignored")
        << QByteArray("conf") << home + "/.config/autostart/com.tarnwick.Quellpad.desktop";
}

void TestXdgAutostartEntry::entryLivesInTheConfigHome()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    // The variable is put back before the comparison, because a failing QCOMPARE returns at once
    // and would leave the following cases with the wrong config home.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome);
    const QString path = XdgAutostartEntry::defaultFilePath();
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(path, expected);
}

void TestXdgAutostartEntry::statusFollowsTheFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    // Tells a missing file from an empty one: the rows "no file" and "empty file" both have empty
    // contents.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("status");

    // Kept as int so that the column needs no metatype for the enum; the test casts status() to
    // match.
    const int on = LoginItem::Enabled;
    const int off = LoginItem::NotRegistered;
    QTest::newRow("no file") << QByteArray() << false << off;
    QTest::newRow("plain entry") << plainEntry() << true << on;
    QTest::newRow("Hidden=true") << plainEntry() + "Hidden=true\n" << true << off;
    QTest::newRow("Hidden = true, spaced") << plainEntry() + "Hidden = true \n" << true << off;
    // "1" counts as true here, as it does for GLib's key file reader.
    QTest::newRow("Hidden=1") << plainEntry() + "Hidden=1\n" << true << off;
    QTest::newRow("Hidden=false") << plainEntry() + "Hidden=false\n" << true << on;
    QTest::newRow("GNOME switch off") << plainEntry() + "X-GNOME-Autostart-enabled=false\n" << true << off;
    QTest::newRow("GNOME switch on") << plainEntry() + "X-GNOME-Autostart-enabled=true\n" << true << on;
    // Of two lines with the same key in one group, the later one wins.
    QTest::newRow("switched off, then on again") << plainEntry() + "Hidden=true\nHidden=false\n"
                                                 << true << on;
    // The switches count only inside [Desktop Entry]; the same keys under an action leave the
    // entry on.
    QTest::newRow("Hidden in another group only")
        << plainEntry() + "[Desktop Action a]\nHidden=true\nX-GNOME-Autostart-enabled=false\n"
        << true << on;
    QTest::newRow("Hidden commented out") << plainEntry() + "#Hidden=true\n" << true << on;
    QTest::newRow("empty file") << QByteArray() << true << off;
    QTest::newRow("no Desktop Entry group") << QByteArray("[Something]\nExec=x\n") << true << off;
}

void TestXdgAutostartEntry::statusFollowsTheFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QFETCH(int, status);
    XdgAutostartEntry entry;
    // The file is written after the entry object is made, so the row passes only if status() looks
    // at the disk when it is called.
    if (exists)
        QVERIFY(writeFile(entry.filePath(), contents));
    QCOMPARE(int(entry.status()), status);
}

void TestXdgAutostartEntry::statusNeedsTheProgramToBeThere_data()
{
    // exec: the Exec value, with @ standing for the made program's folder;
    // made: the program the row makes there first ("" none), with its mode.
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("tryExec");
    QTest::addColumn<QString>("made");
    // Whether the made program gets the execute bit; it has no effect in rows where made is empty.
    QTest::addColumn<bool>("executable");
    QTest::addColumn<int>("status");

    const int on = LoginItem::Enabled;
    const int off = LoginItem::NotRegistered;
    QTest::newRow("there") << "@/quellpad"
                           << ""
                           << "quellpad" << true << on;
    QTest::newRow("there, with the URL field code") << "@/quellpad %u"
                                                    << ""
                                                    << "quellpad" << true << on;
    QTest::newRow("moved away since") << "@/quellpad"
                                      << ""
                                      << "" << true << off;
    // The file exists but is made with read permission only, so being there is not enough.
    QTest::newRow("a file that is not a program") << "@/quellpad"
                                                  << ""
                                                  << "quellpad" << false << off;
    // Exec becomes the scratch folder itself. A folder usually has execute bits too, where they
    // mean search, so a check of permissions alone would take it for a program.
    QTest::newRow("a folder where the program was") << "@"
                                                    << ""
                                                    << "" << true << off;
    QTest::newRow("quoted path, there") << "\"@/My Apps/quellpad\" %u"
                                        << ""
                                        << "My Apps/quellpad" << true << on;
    QTest::newRow("quoted path, gone") << "\"@/My Apps/quellpad\" %u"
                                       << ""
                                       << "" << true << off;
    // Without the C++ escapes the value reads "@/say \"hi\"/quellpad", quotes and backslashes
    // included. Undoing the Exec quoting gives the path @/say "hi"/quellpad, which is the file the
    // row makes.
    QTest::newRow("escaped quote in the path") << "\"@/say \\\"hi\\\"/quellpad\""
                                               << ""
                                               << "say \"hi\"/quellpad" << true << on;
    // A name without a slash is looked up on PATH, and the arguments after it play no part.
    QTest::newRow("found through PATH") << "sh -c true"
                                        << ""
                                        << "" << true << on;
    QTest::newRow("not on PATH") << "quellpad-nowhere-to-be-found"
                                 << ""
                                 << "" << true << off;
    QTest::newRow("TryExec there") << "@/quellpad"
                                   << "sh"
                                   << "quellpad" << true << on;
    // The Exec program is there and executable, yet a missing TryExec alone turns the entry off.
    QTest::newRow("TryExec gone") << "@/quellpad"
                                  << "@/gone"
                                  << "quellpad" << true << off;
    QTest::newRow("no Exec") << ""
                             << ""
                             << "" << true << off;
}

void TestXdgAutostartEntry::statusNeedsTheProgramToBeThere()
{
    QFETCH(QString, exec);
    QFETCH(QString, tryExec);
    QFETCH(QString, made);
    QFETCH(bool, executable);
    QFETCH(int, status);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString folder = scratch.path();
    // Names such as "My Apps/quellpad" have a folder in them, which writeFile() has to make as
    // well.
    if (!made.isEmpty()) {
        QVERIFY(writeFile(folder + u'/' + made, "#!/bin/sh\n",
                          executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner));
    }
    QByteArray text = "[Desktop Entry]\nType=Application\nName=Quellpad\n";
    // replace() changes the string it is called on, so it works on a copy. The folder goes in
    // before escape() runs, so that the whole value is escaped for the file in one go. An empty
    // column leaves the key out instead of writing it with no value.
    if (!exec.isEmpty())
        text += "Exec=" + DesktopEntryFile::escape(QString(exec).replace(u'@', folder)).toUtf8() + "\n";
    if (!tryExec.isEmpty())
        text += "TryExec=" + DesktopEntryFile::escape(QString(tryExec).replace(u'@', folder)).toUtf8() + "\n";
    XdgAutostartEntry entry;
    QVERIFY(writeFile(entry.filePath(), text));
    QCOMPARE(int(entry.status()), status);

    // GLib's reader, which GNOME's session starts entries with, takes the
    // entry exactly when it reads as on: an entry that reads as on is one
    // the session can start.
    if (!exec.isEmpty()) {
        // GLib returns null for an entry whose Exec program or TryExec it cannot find, which makes
        // it a second opinion on the same file. The row without Exec is left out of this
        // comparison.
        GDesktopAppInfo *info =
            g_desktop_app_info_new_from_filename(QFile::encodeName(entry.filePath()).constData());
        // Only the answer is kept, and the object is released before QCOMPARE, which returns early
        // when it fails.
        const bool glibTakesIt = info != nullptr;
        if (info)
            g_object_unref(info);
        QCOMPARE(glibTakesIt, status == LoginItem::Enabled);
    }
}

// The reverse of execCommand(): takes an Exec value whose file escapes are already undone and
// gives the program's path without quotes, arguments or field codes.
void TestXdgAutostartEntry::programOfExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("program");
    QTest::newRow("bare") << "/usr/bin/quellpad"
                          << "/usr/bin/quellpad";
    QTest::newRow("with arguments") << "/usr/bin/quellpad --x %u"
                                    << "/usr/bin/quellpad";
    QTest::newRow("quoted, then an argument") << "\"/opt/My Apps/q\" %u"
                                              << "/opt/My Apps/q";
    // A quote that never closes gives an empty string, not the part read so far.
    QTest::newRow("quote left open") << "\"/opt/My Apps/q"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
    // Every program execCommand quotes reads back as itself.
    for (const QString &program : {QStringLiteral("/home/o'neil/q"), QStringLiteral("/x/a\"b$c`d\\e"),
                                   QStringLiteral("/x/100%/q"), QStringLiteral("/x/a&b;c(d)")})
        QTest::addRow("round trip of %s", qPrintable(program))
            << XdgAutostartEntry::execCommand(program) << program;
}

// Works on the text alone, so the programs named in the rows need not exist.
void TestXdgAutostartEntry::programOfExec()
{
    QFETCH(QString, exec);
    QFETCH(QString, program);
    QCOMPARE(XdgAutostartEntry::programOfExec(exec), program);
}

void TestXdgAutostartEntry::anEntryOfAMovedCopyIsRegisteredAgain()
{
    // The entry a copy in Downloads wrote before it was moved into
    // ~/Applications and the Downloads copy went to the Trash.
    XdgAutostartEntry entry;
    // Nothing makes this file, so the entry names a program that is not there although its switch
    // is on.
    const QString gone = QDir::homePath() + QStringLiteral("/Downloads/Quellpad/quellpad");
    QVERIFY(writeFile(entry.filePath(),
                      "[Desktop Entry]\nType=Application\nName=Quellpad\nExec=" + QFile::encodeName(gone) +
                          "\nTryExec=" + QFile::encodeName(gone) + "\nX-GNOME-Autostart-enabled=true\n"));
    QCOMPARE(entry.status(), LoginItem::NotRegistered);
    // The menu's item is then off, and choosing it registers this copy.
    QCOMPARE(entry.registerItem(), std::nullopt);
    // Enabled requires both Exec and TryExec to lead to a program, so registering must have
    // replaced the two stale paths.
    QCOMPARE(entry.status(), LoginItem::Enabled);
    const auto written = DesktopEntryFile::parse(readFile(entry.filePath()));
    QCOMPARE(written.value(DesktopEntryFile::mainGroup(), QStringLiteral("TryExec")),
             QCoreApplication::applicationFilePath());
}

void TestXdgAutostartEntry::registerAndUnregisterRoundTrip()
{
    XdgAutostartEntry entry;
    // Registering has to create the folder as well as the file.
    QVERIFY(!QFileInfo::exists(autostartFolder()));
    QCOMPARE(entry.status(), LoginItem::NotRegistered);

    QCOMPARE(entry.registerItem(), std::nullopt);
    QCOMPARE(entry.status(), LoginItem::Enabled);
    const QString program = QCoreApplication::applicationFilePath();
    // The text expected below has the path unquoted. In a build folder with a space the case stops
    // here, with a clearer reason than a mismatch of the whole file.
    QVERIFY(!program.contains(u' '));
    QCOMPARE(readFile(entry.filePath()), QByteArray("[Desktop Entry]\n"
                                                    "Type=Application\n"
                                                    "Name=Quellpad\n"
                                                    "Exec=" +
                                                    program.toUtf8() +
                                                    "\n"
                                                    "TryExec=" +
                                                    program.toUtf8() +
                                                    "\n"
                                                    "Icon=com.tarnwick.Quellpad\n"
                                                    "NoDisplay=false\n"
                                                    "X-GNOME-Autostart-enabled=true\n"));

    // Registering again changes nothing.
    QCOMPARE(entry.registerItem(), std::nullopt);
    // The leading newline keeps "TryExec=" from being counted, since it ends in "Exec=" too.
    QCOMPARE(readFile(entry.filePath()).count("\nExec="), 1);

    // Unregistering deletes the file; it does not merely switch the entry off with Hidden.
    QCOMPARE(entry.unregisterItem(), std::nullopt);
    QVERIFY(!QFileInfo::exists(entry.filePath()));
    QCOMPARE(entry.status(), LoginItem::NotRegistered);
    // Nothing there to remove is no failure either.
    QCOMPARE(entry.unregisterItem(), std::nullopt);
}

// Registering must edit an existing file and not write a new one: keys it owns change on their own
// line, and lines it does not know survive.
void TestXdgAutostartEntry::registerSwitchesOnAUsersEntryInPlace()
{
    // As the desktop's startup-applications settings leave it after the user
    // switched it off, with a few lines of their own.
    const QByteArray before("# edited by hand\n"
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Quellpad\n"
                            "Name[de]=Quellpad (deutsch)\n"
                            "Comment=wipe the keys\n"
                            "Exec=/old/place/quellpad\n"
                            "Hidden=true\n"
                            "X-GNOME-Autostart-enabled=false\n"
                            "X-GNOME-Autostart-Delay=5\n"
                            "\n"
                            "[Desktop Action settings]\n"
                            "Exec=/old/place/quellpad --x\n");
    XdgAutostartEntry entry;
    QVERIFY(writeFile(entry.filePath(), before));
    QCOMPARE(entry.status(), LoginItem::NotRegistered);
    const QByteArray image = QFile::encodeName(QDir::homePath()) + "/Applications/Quellpad.AppImage";
    // The image has to exist and be executable, otherwise status() would still say NotRegistered
    // after registering.
    QVERIFY(writeFile(QFile::decodeName(image), "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner));
    runInsideAnAppImage(image);

    QCOMPARE(entry.registerItem(), std::nullopt);
    QCOMPARE(entry.status(), LoginItem::Enabled);
    // Compared byte for byte. Exec, Hidden and the GNOME switch keep their places with new values,
    // while TryExec, Icon and NoDisplay, which the file lacked, come at the end of the main group,
    // before the blank line. The comment, the translated name, the delay and the action group stay
    // as they were, including the action's old Exec path.
    QCOMPARE(readFile(entry.filePath()), QByteArray("# edited by hand\n"
                                                    "[Desktop Entry]\n"
                                                    "Type=Application\n"
                                                    "Name=Quellpad\n"
                                                    "Name[de]=Quellpad (deutsch)\n"
                                                    "Comment=wipe the keys\n"
                                                    "Exec=" +
                                                    image +
                                                    "\n"
                                                    "Hidden=false\n"
                                                    "X-GNOME-Autostart-enabled=true\n"
                                                    "X-GNOME-Autostart-Delay=5\n"
                                                    "TryExec=" +
                                                    image +
                                                    "\n"
                                                    "Icon=com.tarnwick.Quellpad\n"
                                                    "NoDisplay=false\n"
                                                    "\n"
                                                    "[Desktop Action settings]\n"
                                                    "Exec=/old/place/quellpad --x\n"));
}

void TestXdgAutostartEntry::anotherAppImagesVariablesAreNotThisProgram()
{
    // Started from a terminal that an AppImage opened: its runtime's
    // variables name that image, not this program.
    qputenv("APPIMAGE", "/home/u/Downloads/Other.AppImage");
    // This program does not lie under that folder, which is the sign that the variables belong to
    // something else. Compare runInsideAnAppImage(), where it does.
    qputenv("APPDIR", "/tmp/.mount_Other");
    XdgAutostartEntry entry;
    QCOMPARE(entry.registerItem(), std::nullopt);
    // The newlines on both sides make it match the whole Exec line, with nothing after the path
    // and without matching TryExec.
    QVERIFY2(readFile(entry.filePath())
                 .contains("\nExec=" +
                           XdgAutostartEntry::execCommand(QCoreApplication::applicationFilePath()).toUtf8() +
                           "\n"),
             readFile(entry.filePath()).constData());
}

// The exec column holds the value before the file's own escapes, which are a separate layer on top
// of this quoting.
void TestXdgAutostartEntry::execQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/quellpad"
                           << "/usr/bin/quellpad";
    QTest::newRow("non-ASCII needs nothing") << "/home/jörg/quellpad"
                                             << "/home/jörg/quellpad";
    QTest::newRow("space") << "/opt/My Apps/quellpad"
                           << "\"/opt/My Apps/quellpad\"";
    QTest::newRow("single quote") << "/home/o'neil/q"
                                  << "\"/home/o'neil/q\"";
    // Inside the quotes four characters get a backslash: the double quote, the dollar sign, the
    // backtick and the backslash. So /x/a"b$c`d\e becomes "/x/a\"b\$c\`d\\e".
    QTest::newRow("escaped in quotes") << "/x/a\"b$c`d\\e"
                                       << "\"/x/a\\\"b\\$c\\`d\\\\e\"";
    // A single % would start a field code such as %u, so it is doubled. It does not call for
    // quotes by itself.
    QTest::newRow("percent") << "/x/100%/q"
                             << "/x/100%%/q";
    QTest::newRow("reserved without space") << "/x/a&b;c(d)"
                                            << "\"/x/a&b;c(d)\"";
    // The newline stays a real one in the value; turning it into \n is left to the step that
    // writes the file.
    QTest::newRow("newline, escaped in the file") << "/x/a\nb"
                                                  << "\"/x/a\nb\"";
}

// Checks each row twice: execCommand() directly, then the CMake script run on the same program,
// whose output must hold the same value.
void TestXdgAutostartEntry::execQuoting()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(XdgAutostartEntry::execCommand(program), exec);

    // The build and the install write their desktop files by a rule of their
    // own (cmake/DesktopEntryExec.cmake); the session must read both alike.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString templateFile = scratch.filePath(QStringLiteral("in.desktop"));
    const QString written = scratch.filePath(QStringLiteral("out.desktop"));
    // The template adds " %u" after the placeholder, hence the same ending in the last comparison.
    QVERIFY(writeFile(templateFile, "[Desktop Entry]\nExec=@QUELLPAD_EXEC@ %u\n"));
    // CMake wants the -D definitions before -P, as the script sees only those set ahead of it. The
    // script is found through QUELLPAD_SOURCE_DIR, which whoever runs the test must set; without
    // it the path would begin at /cmake and the run would fail.
    const ProgramRun cmake = runProgram(
        QStringLiteral("cmake"),
        {QStringLiteral("-DQUELLPAD_DESKTOP_TEMPLATE=") + templateFile,
         QStringLiteral("-DQUELLPAD_DESKTOP_OUTPUT=") + written,
         QStringLiteral("-DQUELLPAD_PROGRAM=") + program, QStringLiteral("-DQUELLPAD_DISPLAY_NAME=Quellpad"),
         QStringLiteral("-P"),
         qEnvironmentVariable("QUELLPAD_SOURCE_DIR") + QStringLiteral("/cmake/WriteDesktopFile.cmake")});
    QVERIFY2(cmake.exitCode == 0, qPrintable(cmake.output));
    // parse() and value() undo the file's escapes, so what is compared is the Exec quoting alone.
    const auto entry = DesktopEntryFile::parse(readFile(written));
    QCOMPARE(entry.value(DesktopEntryFile::mainGroup(), QStringLiteral("Exec")),
             exec + QStringLiteral(" %u"));
}

void TestXdgAutostartEntry::sessionStartsAProgramWithAnAwkwardPath()
{
    // The whole chain, quoting and file escapes, as the session reads it: a
    // script in a folder whose name needs both is registered and launched.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // (No percent sign here: GLib looks for the program before it expands
    // "%%", so it cannot start such a path however it is written.)
    const QString folder = scratch.filePath(QStringLiteral("My Apps/it's \"odd\" $HOME \\ too"));
    const QString program = folder + QStringLiteral("/Quellpad.AppImage");
    const QString marker = scratch.filePath(QStringLiteral("started"));
    // The script writes $0, the path it was started by, so the marker shows which path came
    // through the quoting and not just that something ran.
    QVERIFY(writeFile(program, "#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Makes registerItem() write the script's path in place of this test's own.
    runInsideAnAppImage(program.toUtf8());

    XdgAutostartEntry entry;
    QCOMPARE(entry.registerItem(), std::nullopt);

    GDesktopAppInfo *info =
        g_desktop_app_info_new_from_filename(QFile::encodeName(entry.filePath()).constData());
    QVERIFY2(info, "GLib does not read the entry");
    GError *error = nullptr;
    // Returns once the program is started and does not wait for it to finish, so the script's
    // output has to be waited for below.
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    // The message is copied before the error is freed, and both GLib objects are released before
    // the check, which returns from the function when it fails.
    const QString launchError = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    g_object_unref(info);
    QVERIFY2(launched, qPrintable(launchError));

    // Waits for the newline and not just for the file: the shell creates the marker empty before
    // echo writes to it, so a check for the file alone could read it too early.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(marker).endsWith('\n'), 10000);
    QCOMPARE(QString::fromUtf8(readFile(marker).chopped(1)), program);
}

void TestXdgAutostartEntry::failuresCarryTheSystemsText_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("registering");
    // Part of the system's message, compared with regard to case: the two rows with a folder in
    // the entry's place differ in the capital of "is a directory".
    QTest::addColumn<QString>("systemText");

    QTest::newRow("register into a read-only folder") << "read-only folder" << true << "Permission denied";
    QTest::newRow("unregister from a read-only folder") << "read-only folder" << false << "Permission denied";
    QTest::newRow("autostart is a file") << "autostart is a file" << true << "Not a directory";
    QTest::newRow("register over a folder") << "entry is a folder" << true << "is a directory";
    QTest::newRow("unregister a folder") << "entry is a folder" << false << "Is a directory";
}

// Sets up one obstacle, tries to register or unregister, and checks the failure's text as well as
// that the attempt left everything as it was.
void TestXdgAutostartEntry::failuresCarryTheSystemsText()
{
    QFETCH(QString, setup);
    QFETCH(bool, registering);
    QFETCH(QString, systemText);

    XdgAutostartEntry entry;
    const QString folder = autostartFolder();
    // Optional so that the privilege goes only after the setup has written its files. It comes
    // back on every way out of the function, including a failed check or a skip.
    std::optional<DacOverrideDropped> asUser;
    if (setup == QLatin1String("read-only folder")) {
        // Unregistering needs an entry to remove, as a missing one counts as success. For
        // registering the file is written just to get its folder made, and is then taken away
        // again.
        QVERIFY(writeFile(entry.filePath(), registering ? QByteArray() : plainEntry()));
        if (registering)
            QVERIFY(QFile::remove(entry.filePath()));
        // Read and execute for everyone, write for no one. Creating or deleting a file needs write
        // permission on the folder, whatever the file's own mode.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        asUser.emplace();
        // Dropping the privilege may have failed or not been enough; then the expected error could
        // not occur, and the row is skipped.
        if (canCreateFileIn(folder))
            QSKIP("this process may write into read-only folders");
    } else if (setup == QLatin1String("autostart is a file")) {
        // Puts a plain file where the folder belongs, which init() removes before the next row.
        QVERIFY(writeFile(folder, "not a folder"));
    } else {
        // Makes the entry's own path a folder with another folder in it, so it is not empty and a
        // plain removal cannot take it away.
        QVERIFY(QDir().mkpath(entry.filePath() + QStringLiteral("/inside")));
    }
    const QByteArray before = readFile(entry.filePath());
    const auto statusBefore = entry.status();

    const auto failure = registering ? entry.registerItem() : entry.unregisterItem();
    // Must come before failure-> is used, as reading an empty optional is undefined.
    QVERIFY(failure.has_value());
    QVERIFY2(failure->description.contains(systemText), qPrintable(failure->description));
    // The text names the file or folder and carries the system's reason after it.
    const qsizetype colon = failure->description.lastIndexOf(QStringLiteral(": "));
    // Requires text on both sides of the last ": ". With "/a: b" the colon is at 2 and the size 5
    // is more than 4; "/a: " has size 4 and fails.
    QVERIFY2(colon > 0 && failure->description.size() > colon + 2, qPrintable(failure->description));
    // The entry's path begins with the folder's, so this holds whichever of the two the message
    // names.
    QVERIFY(failure->description.startsWith(folder));
    // Nothing changed.
    QCOMPARE(entry.status(), statusBefore);
    // Bytes as well as status, so a half-written or emptied entry would show up even if it still
    // read the same.
    QCOMPARE(readFile(entry.filePath()), before);
}

// A QCoreApplication is enough, so no display is needed; it must exist before the cases run
// because applicationFilePath() depends on it.
QTEST_GUILESS_MAIN(TestXdgAutostartEntry)
#include "tst_xdgautostartentry.moc"
