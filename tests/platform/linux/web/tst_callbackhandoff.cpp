// The callback hand-off between a second Quellpad process and the running
// instance, over the real socket in the test's private runtime directory.
// The browser is replaced by a URL handler registered with QDesktopServices,
// so these tests see exactly what would have been opened.

#include "SessionOutcome.h"
#include "platform/linux/web/BrowserWebAuthentication.h"
#include "platform/linux/web/CallbackHandoffServer.h"
#include "platform/linux/web/HandoffLocation.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <optional>
#include <vector>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::BrowserWebAuthentication;

// Takes the place of the browser: remembers what it was asked to open.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TestCallbackHandoff : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<BrowserWebAuthentication> web_;
    PageRecorder browser_;
    const QUrl signInPage_{QStringLiteral("http://127.0.0.1:9/app-login?state=abc&qp_mode=login")};

    static QString probe() { return helperProgram(QStringLiteral("quellpad-handoffprobe")); }
    static QString socketPath() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quellpad/handoff"; }

    // The exit code of the probe run with these arguments.
    static int runProbe(const QStringList &arguments) { return runProgram(probe(), arguments).exitCode; }

    std::unique_ptr<platform::WebAuthenticationSession>
    startSession(const std::shared_ptr<SessionOutcome> &outcome)
    {
        auto session = web_->createSession(signInPage_, QStringLiteral("quellpad"), nullptr,
                                           SessionOutcome::recorder(outcome));
        session->start();
        return session;
    }

    // Writes bytes to the hand-off socket as a client would. With a newline
    // in them, waits until the instance has closed the connection, that is,
    // has read the message and dealt with it.
    static void sendRaw(const QByteArray &message)
    {
        QLocalSocket client;
        client.connectToServer(socketPath());
        QVERIFY(client.waitForConnected(5000));
        client.write(message);
        QVERIFY(client.waitForBytesWritten(5000));
        if (message.contains('\n') && message.size() <= platform::handoffMessageLimit)
            QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 10000);
        client.disconnectFromServer();
    }

    // Sends a known good URL after whatever the test sent before and waits
    // until it arrives, so that anything sent earlier has been dealt with.
    static void sendSentinel(const std::shared_ptr<SessionOutcome> &outcome)
    {
        QCOMPARE(runProbe({"quellpad://auth?sentinel=1"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        QCOMPARE(outcome->callback, QUrl("quellpad://auth?sentinel=1"));
    }

    // The probe as the hand-off's owner in a process of its own, with few
    // file descriptors to spare, as a process near its limit has.
    static bool startOwner(QProcess &owner, const QStringList &options = {})
    {
        owner.setChildProcessModifier([] {
            const rlimit few{ownerDescriptorLimit, ownerDescriptorLimit};
            ::setrlimit(RLIMIT_NOFILE, &few);
        });
        owner.start(probe(), QStringList{"--serve"} + options);
        return waitForLine(owner, "listening");
    }
    static constexpr rlim_t ownerDescriptorLimit = 128;

    // How many sockets the process has open.
    static int openSockets(qint64 pid)
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        int sockets = 0;
        for (const QFileInfo &each : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            sockets += each.symLinkTarget().contains(QStringLiteral("socket:")) ? 1 : 0;
        return sockets;
    }

private Q_SLOTS:
    void init()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser_, "open");
        browser_.opened.clear();
        web_ = std::make_unique<BrowserWebAuthentication>();
        QVERIFY(web_->isReceivingCallbacks());
    }
    void cleanup()
    {
        web_.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void listensOnlyInAPrivateDirectory()
    {
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(socketPath()).path()).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 07777, 0700u);
        QCOMPARE(info.st_uid, getuid());
        QCOMPARE(::lstat(QFile::encodeName(socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 07777, 0600u);
        QCOMPARE(info.st_uid, getuid());
    }

    void looseDirectoryOfOursIsTightened()
    {
        web_.reset();
        const QByteArray directory = QFile::encodeName(QFileInfo(socketPath()).path());
        QCOMPARE(::chmod(directory.constData(), 0755), 0);
        web_ = std::make_unique<BrowserWebAuthentication>();
        QVERIFY(web_->isReceivingCallbacks());
        struct stat info {};
        QCOMPARE(::lstat(directory.constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0700u);
    }

    void deliveredUrlCompletesTheSessionOnce()
    {
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        QCOMPARE(browser_.opened, QList<QUrl>{signInPage_});

        // A second process, started as the browser starts it.
        const QString callback = "quellpad://auth?state=abc&token=T%2B1";
        QCOMPARE(runProbe({callback}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        QCOMPARE(outcome->callback, QUrl(callback));
        QVERIFY(!outcome->error);

        // The session is over: a later URL and a cancel change nothing.
        QCOMPARE(runProbe({"quellpad://auth?state=abc&token=again"}), 0);
        session->cancel();
        QTest::qWait(200);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->callback, QUrl(callback));
    }

    void urlWithoutWaitingSessionIsDropped()
    {
        auto early = std::make_shared<SessionOutcome>();
        // Created but not started: not waiting either.
        auto idle = web_->createSession(signInPage_, QStringLiteral("quellpad"), nullptr,
                                        SessionOutcome::recorder(early));
        sendRaw("quellpad://auth?state=nobody-waits\n");

        // The early URL was not kept for a session that starts later.
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        sendSentinel(outcome);
        QCOMPARE(early->calls, 0);
    }

    void droppedOrCancelledSessions()
    {
        // Dropping a waiting session: no completion, and a URL for it is dropped.
        auto dropped = std::make_shared<SessionOutcome>();
        startSession(dropped).reset();
        sendRaw("quellpad://auth?state=late\n");

        // Cancel: the cancel error, once, and no URL reaches it afterwards.
        auto cancelled = std::make_shared<SessionOutcome>();
        auto session = startSession(cancelled);
        session->cancel();
        session->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(cancelled->calls, 1, 10000);
        QVERIFY(!cancelled->callback);
        QVERIFY(cancelled->error);
        QCOMPARE(cancelled->error->domain, QString::fromLatin1(platform::webAuthenticationErrorDomain));
        QCOMPARE(cancelled->error->code, platform::webAuthenticationCanceledLogin);
        QVERIFY(!cancelled->error->description.isEmpty());

        auto outcome = std::make_shared<SessionOutcome>();
        auto current = startSession(outcome);
        sendSentinel(outcome);
        QCOMPARE(dropped->calls, 0);
        QCOMPARE(cancelled->calls, 1);

        // A cancel whose completion has not run yet is dropped with the session.
        auto quiet = std::make_shared<SessionOutcome>();
        auto cancelledThenDropped = startSession(quiet);
        cancelledThenDropped->cancel();
        cancelledThenDropped.reset();
        QTest::qWait(100);
        QCOMPARE(quiet->calls, 0);
    }

    void latestStartedSessionGetsTheUrl()
    {
        auto first = std::make_shared<SessionOutcome>();
        auto second = std::make_shared<SessionOutcome>();
        auto a = startSession(first);
        auto b = startSession(second);
        sendSentinel(second);
        QCOMPARE(first->calls, 0);
    }

    // A start with exactly one quellpad: URL hands it over; any other start
    // while an instance runs asks that instance to show itself instead.
    void onlyOneQuellpadUrlIsHandedOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("no arguments") << QStringList{} << false;
        QTest::newRow("an option") << QStringList{"--help"} << false;
        QTest::newRow("web address") << QStringList{"https://example.com/"} << false;
        QTest::newRow("file") << QStringList{"/tmp/quellpad://x"} << false;
        QTest::newRow("malformed quellpad URL") << QStringList{"quellpad://[bad"} << false;
        QTest::newRow("two arguments") << QStringList{"quellpad://auth?state=a", "x"} << false;
        QTest::newRow("upper-case scheme") << QStringList{"QUELLPAD://auth?state=a"} << true;
    }
    void onlyOneQuellpadUrlIsHandedOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, handedOver);
        int reopened = 0;
        web_->setReopenHandler([&reopened] { ++reopened; });
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        QCOMPARE(runProbe(arguments), handedOver ? 0 : 2);
        if (handedOver) {
            QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
            QCOMPARE(outcome->callback->scheme(), QStringLiteral("quellpad"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(reopened, 1, 10000);
            sendSentinel(outcome);
        }
        QCOMPARE(reopened, handedOver ? 0 : 1);
        web_->setReopenHandler({});
    }

    // A second start that comes while the instance is still starting is
    // answered once the instance listens for it.
    void reopenBeforeTheHandlerIsSetIsKept()
    {
        sendRaw("reopen\n");
        sendRaw("reopen and more\n"); // not the word: dropped
        QTest::qWait(100);
        int reopened = 0;
        web_->setReopenHandler([&reopened] { ++reopened; });
        QCOMPARE(reopened, 1);
        QCOMPARE(runProbe({}), 2);
        QTRY_COMPARE_WITH_TIMEOUT(reopened, 2, 10000);
        web_->setReopenHandler({});
    }

    // With no instance running, a start is the instance; one that only
    // carries a callback is not, and has nothing to hand it to.
    void withoutAnInstanceAStartRuns()
    {
        web_.reset();
        QCOMPARE(runProbe({}), 1);
        QCOMPARE(runProbe({"--help"}), 1);
        QCOMPARE(runProbe({"quellpad://auth?state=a"}), 0);
        // The lock went with the process that took it.
        web_ = std::make_unique<BrowserWebAuthentication>();
        QVERIFY(web_->isReceivingCallbacks());
    }

    void badMessagesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("other scheme") << QByteArray("https://example.com/?token=x\n");
        QTest::newRow("no newline") << QByteArray("quellpad://auth?state=unfinished");
        QTest::newRow("oversized") << "quellpad://auth?state=" + QByteArray(9000, 'a') + "\n";
        QTest::newRow("not a url") << QByteArray("quellpad://[bad\n");
        QTest::newRow("empty line") << QByteArray("\n");
    }
    void badMessagesAreDropped()
    {
        QFETCH(QByteArray, message);
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        sendRaw(message);
        sendSentinel(outcome);
    }

    // The longest message taken is the limit, newline included: a byte more
    // and it is dropped.
    void messageLengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("at the limit") << platform::handoffMessageLimit << true;
        QTest::newRow("one byte over") << platform::handoffMessageLimit + 1 << false;
    }
    void messageLengthLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, delivered);
        const QByteArray start("quellpad://auth?state=");
        const QByteArray url = start + QByteArray(length - 1 - start.size(), 'a');
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        sendRaw(url + '\n');
        if (delivered) {
            QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
            QCOMPARE(outcome->callback, QUrl::fromEncoded(url));
        } else {
            sendSentinel(outcome);
        }
    }

    void aSecondInstanceCannotTakeTheHandoff()
    {
        // Another process, and another owner in this one, are both refused.
        QCOMPARE(runProbe({"--serve"}), 1);
        platform::CallbackHandoffServer second;
        QVERIFY(!second.listen());

        // The owner keeps working.
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        sendSentinel(outcome);
    }

    // Senders that connect and say nothing, ten times more than the owner
    // has descriptors: it serves only a handful at once, so it never runs
    // out, and a real sender's message is taken while they are all still
    // there, not once they have timed out one by one.
    void floodOfIdleConnectionsLeavesTheHandoffWorking()
    {
        web_.reset();
        QProcess owner;
        QVERIFY(startOwner(owner));
        const QByteArray path = QFile::encodeName(socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

        std::vector<int> idle;
        int mostSockets = 0;
        // Waiting a little for the owner to take one lets a server that
        // takes all it is offered run into its limit.
        QDeadlineTimer patience(3000);
        for (int i = 0; i < 1100; ++i) {
            for (;;) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                QVERIFY(fd >= 0);
                if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
                    idle.push_back(fd);
                    break;
                }
                const int error = errno;
                ::close(fd);
                if (error != EAGAIN || patience.hasExpired())
                    break;
                QThread::usleep(200);
            }
            if (i % 50 == 0)
                mostSockets = qMax(mostSockets, openSockets(owner.processId()));
        }
        mostSockets = qMax(mostSockets, openSockets(owner.processId()));
        QCOMPARE(owner.state(), QProcess::Running);
        QVERIFY2(mostSockets < 16, qPrintable(QString::number(mostSockets)));

        QCOMPARE(runProbe({"quellpad://auth?after=flood"}), 0);
        QVERIFY(waitForLine(owner, "received quellpad://auth?after=flood"));
        for (int fd : idle)
            ::close(fd);
        owner.kill();
        owner.waitForFinished();
    }

    // Out of descriptors when a sender comes: the owner waits and takes
    // its message once it can, instead of giving up the hand-off.
    void runningOutOfDescriptorsOnlyDelaysACallback()
    {
        web_.reset();
        QProcess owner;
        QVERIFY(startOwner(owner, {"--exhaust", "1500"}));
        QVERIFY(waitForLine(owner, "exhausted"));
        QCOMPARE(runProbe({"quellpad://auth?while=exhausted"}), 0);
        QVERIFY(waitForLine(owner, "released"));
        QVERIFY(waitForLine(owner, "received quellpad://auth?while=exhausted"));

        // And later ones as usual.
        QCOMPARE(runProbe({"quellpad://auth?after=exhausted"}), 0);
        QVERIFY(waitForLine(owner, "received quellpad://auth?after=exhausted"));
        owner.kill();
        owner.waitForFinished();
    }

    void aCrashedOwnersLockIsTakenOver()
    {
        web_.reset();
        QProcess owner;
        owner.start(probe(), {"--serve"});
        QCOMPARE(nextLine(owner, QDeadlineTimer(10000)).value_or("<nothing>"), QByteArray("listening"));
        QVERIFY(!BrowserWebAuthentication().isReceivingCallbacks());
        owner.kill(); // no clean-up: lock and socket files stay behind
        QVERIFY(owner.waitForFinished(10000));
        QVERIFY(QFile::exists(socketPath()));

        web_ = std::make_unique<BrowserWebAuthentication>();
        QVERIFY(web_->isReceivingCallbacks());
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        sendSentinel(outcome);
    }

    void anotherUsersConnectionIsDropped()
    {
        if (getuid() != 0)
            QSKIP("needs root to connect as another user");
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);

        const QByteArray path = QFile::encodeName(socketPath());
        const pid_t child = fork();
        if (child == 0) {
            // The peer credentials carry the effective uid; the file-system
            // uid stays root's so the child can reach the socket in our 0700
            // directory, as if another user had found a way to it.
            if (setresuid(-1, 65534, -1) != 0)
                _exit(10);
            setfsuid(0);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
                _exit(11);
            const char message[] = "quellpad://auth?state=abc&token=stolen\n";
            if (::write(fd, message, sizeof(message) - 1) != ssize_t(sizeof(message) - 1))
                _exit(12);
            char byte;
            (void)::read(fd, &byte, 1); // until the instance closes the connection
            _exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QVERIFY(QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000));
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        sendSentinel(outcome);
    }

    void noTrustedRuntimeDirectoryNoHandoff_data()
    {
        QTest::addColumn<QString>("runtimeDirectory");
        QTest::addColumn<int>("mode");
        QTest::newRow("unset") << QString() << 0;
        QTest::newRow("group readable") << "loose" << 0750;
        QTest::newRow("world writable") << "open" << 0777;
        QTest::newRow("relative") << "relative" << 0700;
    }
    void noTrustedRuntimeDirectoryNoHandoff()
    {
        QFETCH(QString, runtimeDirectory);
        QFETCH(int, mode);
        web_.reset();
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QString base = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR");
        if (runtimeDirectory.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else if (runtimeDirectory == u"relative") {
            qputenv("XDG_RUNTIME_DIR", "run");
        } else {
            const QString path = base + "/" + runtimeDirectory;
            QVERIFY(QDir().mkpath(path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
        }
        const bool listening = BrowserWebAuthentication().isReceivingCallbacks();
        const int probeResult = runProbe({"quellpad://auth?state=x"}); // still true: nothing else to do
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(!listening);
        QCOMPARE(probeResult, 0);
        if (!runtimeDirectory.isEmpty() && runtimeDirectory != u"relative")
            QVERIFY(!QFile::exists(base + "/" + runtimeDirectory + "/quellpad"));
    }

    // A sign-in whose answer could not come back fails at once with a
    // reason, and the browser is never opened; once the cause is gone the
    // next sign-in listens again and works.
    void signInThatCannotComeBackFailsAtOnce_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("description");
        const QString noFolder = QStringLiteral(
            "Quellpad can't receive the sign-in from your browser: this session has no private runtime "
            "folder (XDG_RUNTIME_DIR). Log out and back in, then try again.");
        QTest::newRow("no runtime folder") << "unset" << noFolder;
        QTest::newRow("runtime folder others can write") << "open" << noFolder;
        QTest::newRow("another copy holds the hand-off")
            << "other copy"
            << "Quellpad can't receive the sign-in from your browser while another copy of Quellpad is "
               "running. Quit the other copy, then try again.";
    }
    void signInThatCannotComeBackFailsAtOnce()
    {
        QFETCH(QString, cause);
        web_.reset();
        auto outcome = std::make_shared<SessionOutcome>();
        {
            const QString open = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR") + "/open";
            std::optional<ScopedEnv> runtime;
            QProcess other; // killed when it goes
            if (cause == u"unset") {
                runtime.emplace("XDG_RUNTIME_DIR", std::optional<QByteArray>());
            } else if (cause == u"open") {
                QVERIFY(QDir().mkpath(open));
                QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
                runtime.emplace("XDG_RUNTIME_DIR", std::optional<QByteArray>(QFile::encodeName(open)));
            } else {
                QVERIFY(startOwner(other));
            }
            web_ = std::make_unique<BrowserWebAuthentication>();
            QVERIFY(!web_->isReceivingCallbacks());

            auto session = web_->createSession(signInPage_, QStringLiteral("quellpad"), nullptr,
                                               SessionOutcome::recorder(outcome));
            QVERIFY(!session->start());
            QCOMPARE(outcome->calls, 0); // never inside start()
            QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
            other.kill();
            other.waitForFinished();
        }
        QVERIFY(browser_.opened.isEmpty());
        QVERIFY(!outcome->callback);
        QVERIFY(outcome->error);
        QCOMPARE(outcome->error->domain, QString::fromLatin1(platform::webAuthenticationErrorDomain));
        QCOMPARE(outcome->error->code, platform::webAuthenticationCallbackUnavailable);
        QTEST(outcome->error->description, "description");

        auto next = std::make_shared<SessionOutcome>();
        auto retried = startSession(next);
        QCOMPARE(browser_.opened, QList<QUrl>{signInPage_});
        QVERIFY(web_->isReceivingCallbacks());
        sendSentinel(next);
    }

    // A swept runtime folder takes the socket file with it: the next
    // sign-in makes it anew.
    void socketFileThatWentIsMadeAnew()
    {
        QVERIFY(QFile::remove(socketPath()));
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = startSession(outcome);
        QVERIFY(QFileInfo::exists(socketPath()));
        sendSentinel(outcome);
    }

    void browserThatCannotBeOpenedEndsTheSession()
    {
        // The offscreen platform has no way to open a browser at all.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = web_->createSession(signInPage_, QStringLiteral("quellpad"), nullptr,
                                           SessionOutcome::recorder(outcome));
        QVERIFY(!session->start());
        QCOMPARE(outcome->calls, 0); // never inside start()
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        QVERIFY(!outcome->callback);
        QCOMPARE(outcome->error->code, platform::webAuthenticationBrowserUnavailable);
        QVERIFY(outcome->error->description.contains(QStringLiteral("browser")));
        QVERIFY(!session->start());
    }

    void secureRandomBytes()
    {
        QCOMPARE(platform::secureRandomBytes(0), QByteArray());
        const QByteArray a = platform::secureRandomBytes(32);
        const QByteArray b = platform::secureRandomBytes(32);
        QCOMPARE(a.size(), 32);
        QVERIFY(a != b);
        // Large requests may come back from the kernel in parts.
        const QByteArray large = platform::secureRandomBytes(1 << 20);
        QCOMPARE(large.size(), 1 << 20);
        QVERIFY(large.count('\0') < large.size() / 64);
    }
};

QTEST_MAIN(TestCallbackHandoff)
#include "tst_callbackhandoff.moc"
