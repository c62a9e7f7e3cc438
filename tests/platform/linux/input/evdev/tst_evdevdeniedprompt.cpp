// Asking for input access when the person dismisses the system's password
// dialog: pkexec (here a stand-in found on PATH, which answers as pkexec
// does then, with 126) is asked to run the access helper and nothing else;
// while the dialog is up a second click asks nothing more; once it is
// dismissed nothing has changed (still untrusted, no device taken, the
// nodes as udev left them) and the next click asks again.

#include "platform/linux/input/evdev/EvdevInputControl.h"

#include "support/GuestWait.h"
#include "support/vm/UinputDevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::EvdevInputControl;
using vmtest::DeviceReader;
using vmtest::UinputDevice;

namespace {

constexpr uid_t nobodyUser = 65534;
constexpr gid_t nobodyGroup = 65534;

// This process as nobody for opening files (the effective ids decide), so
// that the control meets devices it may not open; root again afterwards,
// for what the test itself reads.
class AsNobody {
public:
    AsNobody() { active_ = ::setegid(nobodyGroup) == 0 && ::seteuid(nobodyUser) == 0; }
    ~AsNobody()
    {
        [[maybe_unused]] const int user = ::seteuid(0);
        [[maybe_unused]] const int group = ::setegid(0);
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

struct NodeState {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const NodeState &) const = default;
};

NodeState nodeState(const QString &node)
{
    struct stat info {};
    if (::stat(QFile::encodeName(node).constData(), &info) != 0)
        return {};
    return {info.st_uid, info.st_gid, info.st_mode};
}

} // namespace

class TestEvdevDeniedPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dismissedDialogChangesNothing();

private:
    QString standIn_;
    QString calls_;
    QString dismiss_;
};

void TestEvdevDeniedPrompt::initTestCase()
{
    QVERIFY2(::geteuid() == 0, "runs as root inside the test machine (run-in-vm.sh)");
    // Root's own groups would reach the devices' group; nobody has none.
    QCOMPARE(::setgroups(0, nullptr), 0);
    QVERIFY2(!EvdevInputControl::accessHelperPath().isEmpty(), "no access helper beside the test");

    const QString bin = QDir::temp().filePath(QStringLiteral("denied-prompt-bin"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther));
    calls_ = QDir::temp().filePath(QStringLiteral("denied-prompt-calls"));
    dismiss_ = QDir::temp().filePath(QStringLiteral("denied-prompt-dismiss"));
    // The dialog stays up until the test dismisses it (the stand-in takes
    // the dismissal away, so the test knows it was seen); then pkexec's
    // answer for a dismissed dialog. Each call's arguments, one a line,
    // "end" ends.
    standIn_ = bin + QStringLiteral("/pkexec");
    QFile script(standIn_);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "{ for argument; do printf '%s\\n' \"$argument\"; done; printf 'end\\n'; } >>'" +
                 QFile::encodeName(calls_) +
                 "'\n"
                 "while [ ! -e '" +
                 QFile::encodeName(dismiss_) +
                 "' ]; do sleep 0.05; done\n"
                 "rm -f '" +
                 QFile::encodeName(dismiss_) +
                 "'\n"
                 "exit 126\n");
    script.close();
    QVERIFY(QFile::setPermissions(standIn_, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
}

void TestEvdevDeniedPrompt::dismissedDialogChangesNothing()
{
    auto keyboard = UinputDevice::create(UinputDevice::Kind::keyboard, "quellpad test keyboard");
    auto mouse = UinputDevice::create(UinputDevice::Kind::mouse, "quellpad test mouse");
    QVERIFY(keyboard && mouse);
    QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle")});
    const NodeState keyboardNode = nodeState(keyboard->node());
    const NodeState mouseNode = nodeState(mouse->node());
    QFile::remove(calls_);
    QFile::remove(dismiss_);

    const auto calls = [this] {
        QFile file(calls_);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    };
    const QStringList oneCall{EvdevInputControl::accessHelperPath(), QStringLiteral("end")};

    AsNobody nobody;
    QVERIFY(nobody.active());
    EvdevInputControl input;
    QVERIFY(!input.hasInputPermission());
    input.promptForInputPermission();
    QVERIFY(!input.hasInputPermission());
    QTRY_COMPARE_WITH_TIMEOUT(calls(), oneCall, guestWaitMs);
    // The dialog is up: another click stacks no second one.
    input.promptForInputPermission();
    QVERIFY(!input.hasInputPermission());
    QTest::qWait(300);
    QCOMPARE(calls(), oneCall);

    const auto dismissDialog = [this] {
        QFile dismiss(dismiss_);
        return dismiss.open(QIODevice::WriteOnly);
    };
    QVERIFY(dismissDialog());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dismiss_), guestWaitMs);
    // Dismissed: as it was, and the step still waits for its button.
    QTest::qWait(300);
    QVERIFY(!input.hasInputPermission());
    QCOMPARE(nodeState(keyboard->node()), keyboardNode);
    QCOMPARE(nodeState(mouse->node()), mouseNode);
    // Nothing was taken: another reader of the keyboard still hears it.
    {
        const bool root = ::seteuid(0) == 0;
        DeviceReader reader(keyboard->node());
        const bool back = ::seteuid(nobodyUser) == 0;
        QVERIFY(root && back && reader.isOpen());
        keyboard->tapKey(KEY_K);
        QVERIFY(reader.hearsAny(1000ms));
    }
    // The next click asks again, once the control has heard the dialog
    // end; clicks while it is up still stack nothing.
    const auto click = [&] {
        input.promptForInputPermission();
        const bool trusted = input.hasInputPermission();
        return trusted ? QStringList{QStringLiteral("trusted")} : calls();
    };
    QTRY_COMPARE_WITH_TIMEOUT(click(), oneCall + oneCall, guestWaitMs);
    QTest::qWait(300);
    QCOMPARE(click(), oneCall + oneCall);

    QVERIFY(dismissDialog());
    // The stand-in's end, before the control goes.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dismiss_), guestWaitMs);
    QTest::qWait(100);
}

QTEST_GUILESS_MAIN(TestEvdevDeniedPrompt)
#include "tst_evdevdeniedprompt.moc"
