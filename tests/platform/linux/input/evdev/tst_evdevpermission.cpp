// The input permission below the display server: a user who may not open the
// devices is not trusted and gets no hold (the alert says why); one in the
// input group is, and holds input. The pkexec helper takes no argument and
// writes Quellpad's own rule alone, which udev then applies to the
// keyboards and pointing devices (the uaccess tag logind turns into the
// active user's access); the removal script takes it back.

#include "helpers/quellpad-input-access/InputAccessRule.h"
#include "platform/texts.h"

#include "support/GuestWait.h"
#include "support/vm/UinputDevice.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <libudev.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using vmtest::UinputDevice;

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

struct HolderRun {
    QByteArray trust;
    QByteArray hold;
};

// Runs the holder as nobody, with the given supplementary groups.
HolderRun runHolderAs(const QList<gid_t> &groups)
{
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    holder.setProcessEnvironment(environment);
    holder.setChildProcessModifier([groups] {
        std::vector<gid_t> list(groups.begin(), groups.end());
        if (::setgroups(list.size(), list.data()) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
            ::_exit(99);
    });
    holder.start(QStringLiteral(QUELLPAD_INPUT_HOLDER), {});
    HolderRun run;
    if (!holder.waitForStarted())
        return run;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && run.hold.isEmpty()) {
        holder.waitForReadyRead(100);
        while (holder.canReadLine()) {
            const QByteArray line = holder.readLine().trimmed();
            if (run.trust.isEmpty())
                run.trust = line;
            else
                run.hold = line;
        }
        if (holder.state() == QProcess::NotRunning && !holder.canReadLine())
            break;
    }
    holder.kill();
    holder.waitForFinished(3000);
    return run;
}

bool hasUdevTag(const QString &sysname, const char *tag)
{
    udev *context = udev_new();
    udev_device *device =
        udev_device_new_from_subsystem_sysname(context, "input", sysname.toLatin1().constData());
    bool found = false;
    if (device) {
        // The tags the rules give now (the plain list keeps every tag a
        // device ever had).
        for (udev_list_entry *entry = udev_device_get_current_tags_list_entry(device); entry;
             entry = udev_list_entry_get_next(entry))
            found = found || std::strcmp(udev_list_entry_get_name(entry), tag) == 0;
        udev_device_unref(device);
    }
    udev_unref(context);
    return found;
}

// Until udev has dealt with every device: its group, its tags.
void settle()
{
    QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle")});
}

QString eventSysname(const UinputDevice &device)
{
    return device.node().section(u'/', -1);
}

QStringList rulesFiles()
{
    return QDir(QString::fromLatin1(platform::inputAccessRulesDirectory))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

int runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestEvdevPermission : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void trustFollowsAccess_data();
    void trustFollowsAccess();
    void accessHelperWritesOnlyItsRule_data();
    void accessHelperWritesOnlyItsRule();

private:
    bool mounted_ = false;
};

void TestEvdevPermission::initTestCase()
{
    // The rule goes into the system's rules folder: only ever the test
    // machine's, and there on a folder of the test's own.
    QFile commandLine(QStringLiteral("/proc/cmdline"));
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    QVERIFY2(commandLine.readAll().contains("qpshare="), "runs only inside the test machine (run-in-vm.sh)");
    QVERIFY(QDir().mkpath(QString::fromLatin1(platform::inputAccessRulesDirectory)));
    QCOMPARE(::mount("rules", platform::inputAccessRulesDirectory, "tmpfs", 0, "mode=0755"), 0);
    mounted_ = true;
}

void TestEvdevPermission::cleanupTestCase()
{
    if (mounted_)
        ::umount(platform::inputAccessRulesDirectory);
}

void TestEvdevPermission::trustFollowsAccess_data()
{
    QTest::addColumn<bool>("inInputGroup");
    QTest::addColumn<QByteArray>("trust");
    QTest::addColumn<QByteArray>("hold");
    QTest::newRow("no access") << false << QByteArray("untrusted")
                               << "refused " + QByteArray::number(int(platform::HoldFailure::notPermitted));
    QTest::newRow("input group") << true << QByteArray("trusted") << QByteArray("held");
}

void TestEvdevPermission::trustFollowsAccess()
{
    QFETCH(bool, inInputGroup);
    QFETCH(QByteArray, trust);
    QFETCH(QByteArray, hold);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    settle();
    const group *input = ::getgrnam("input");
    QVERIFY2(input, "no input group (udev makes it)");
    // The nodes are the input group's, as udev's own rules make them.
    struct stat node {};
    QCOMPARE(::stat(QFile::encodeName(keyboard->node()).constData(), &node), 0);
    QCOMPARE(node.st_gid, input->gr_gid);

    const HolderRun run = runHolderAs(inInputGroup ? QList<gid_t>{input->gr_gid} : QList<gid_t>{});
    QCOMPARE(run.trust, trust);
    QCOMPARE(run.hold, hold);
}

void TestEvdevPermission::accessHelperWritesOnlyItsRule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("written");
    QTest::newRow("no argument") << QStringList() << true;
    // Whatever a caller says, the helper does nothing with it.
    QTest::newRow("an argument") << QStringList{QStringLiteral("/etc/passwd")} << false;
    QTest::newRow("an option") << QStringList{QStringLiteral("--rules=/tmp")} << false;
}

void TestEvdevPermission::accessHelperWritesOnlyItsRule()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, written);
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    settle();
    QVERIFY(rulesFiles().isEmpty());
    QVERIFY(!hasUdevTag(eventSysname(*keyboard), "uaccess"));

    const int status = runProgram(QStringLiteral(QUELLPAD_INPUT_ACCESS), arguments);
    QCOMPARE(status == 0, written);
    if (!written) {
        QVERIFY(rulesFiles().isEmpty());
        return;
    }
    QCOMPARE(rulesFiles(), QStringList{QString::fromLatin1(platform::inputAccessRuleName)});
    struct stat rule {};
    const QByteArray path =
        QByteArray(platform::inputAccessRulesDirectory) + '/' + platform::inputAccessRuleName;
    QCOMPARE(::stat(path.constData(), &rule), 0);
    QCOMPARE(rule.st_mode & 07777, mode_t(0644));
    QCOMPARE(rule.st_uid, uid_t(0));
    // udev applied it to the devices already there, and to those only.
    QVERIFY(hasUdevTag(eventSysname(*keyboard), "uaccess"));
    QVERIFY(hasUdevTag(eventSysname(*mouse), "uaccess"));
    // ...and applies it to a device plugged in later.
    auto later = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad later keyboard");
    QVERIFY(later);
    QTRY_VERIFY_WITH_TIMEOUT(hasUdevTag(eventSysname(*later), "uaccess"), guestWaitMs);

    QCOMPARE(runProgram(QStringLiteral(QUELLPAD_REMOVE_INPUT_ACCESS), {}), 0);
    settle();
    QVERIFY(rulesFiles().isEmpty());
    QVERIFY(!hasUdevTag(eventSysname(*keyboard), "uaccess"));
}

QTEST_GUILESS_MAIN(TestEvdevPermission)
#include "tst_evdevpermission.moc"
