// The profile request over real HTTP on loopback, against the stand-in
// account service: what each answer of the service means for a sign-in and
// for a background refresh.

#include "account/AccountFixture.h"
#include "account/SignInDriver.h"

#include <QFile>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// Short limits, so the time-outs can be seen; the slow rows stay well inside them.
ProfileRequest::Limits testLimits(int transferMs = 700, int deadlineMs = 3000)
{
    // The two limits catch different things: transferTimeout ends a request on which nothing
    // arrives for that long, deadline ends one that takes too long in all, however steadily bytes
    // come in.
    ProfileRequest::Limits limits;
    limits.transferTimeout = std::chrono::milliseconds(transferMs);
    limits.deadline = std::chrono::milliseconds(deadlineMs);
    return limits;
}

// "*" at the end of expected: a prefix.
void compareText(const QString &actual, const QString &expected)
{
    // Lets a row fix the account's own wording and leave open the detail the JSON reader adds
    // after it. A failed check returns from this helper only, so the caller goes on with its next
    // line.
    if (expected.endsWith(QLatin1Char('*')))
        QVERIFY2(actual.startsWith(expected.chopped(1)), qPrintable(actual));
    else
        QCOMPARE(actual, expected);
}

// The peak resident size of this process in KiB (VmHWM).
qint64 peakResidentKiB()
{
    // This file exists on Linux only; elsewhere the result is -1, which callers have to tell from
    // a real reading.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:    12345 kB" loses its six-character label, then the padding, and the
    // first word left is the number.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts the peak over from the present size, so the next reading shows
// only what came after.
bool resetPeakResident()
{
    // Writing "5" to this file is how Linux is asked to reset the peak. The file is closed on
    // return, before the caller takes its next reading.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// Tests of a sign-in let the fake browser redirect with a token, which makes the account fetch the
// profile before it reports. Tests of a refresh plant a stored sign-in with signInBefore and then
// run refreshed. The server, the store and the change count come from the fixture and are shared
// by all tests, so init has to put them back, while the server's request log keeps growing and is
// compared by difference.
class ProfileRequestTest : public QObject, private AccountFixture {
    Q_OBJECT

private:
    // The limits are set before the account is handed out, so they hold for its first request too.
    std::unique_ptr<Account> makeAccount(const ProfileRequest::Limits &limits = testLimits())
    {
        auto account = countingAccount();
        account->setRequestLimits(limits);
        return account;
    }
    // Puts a signed-in state in place without a browser or a request, and without counting a
    // change. The "old" profile serves as a marker: if it is still there after a refresh, the
    // refresh wrote nothing.
    void signInBefore(Account &account, const QByteArray &token)
    {
        store.items[{service, key}] = token;
        account.remember({QStringLiteral("old@example.com"), QStringLiteral("Old")});
    }
    // True means only that the refresh came to its end, not that it succeeded; a refresh reports
    // no error, so tests look at the stored state afterwards.
    static bool refreshed(Account &account)
    {
        bool done = false;
        account.refresh([&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 20000);
    }

private Q_SLOTS:
    // One server process serves all tests. Each argument pairs a token with an address and, after
    // a colon, a first name: bo has no colon and cy nothing after it, which gives the absent and
    // the null first_name.
    void initTestCase()
    {
        QVERIFY(startService({QStringLiteral("--token"), QStringLiteral("ann=ann@example.com:Ann"),
                              QStringLiteral("--token"), QStringLiteral("bo=bo@example.com"),
                              QStringLiteral("--token"), QStringLiteral("cy=cy@example.com:"),
                              QStringLiteral("--token"), QStringLiteral("a+b/c=plus@example.com:Plus")}));
    }
    // Also sets the service back to normal answers, so a test may change the mode without
    // restoring it.
    void init() { QVERIFY(resetAll()); }

    void signIn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::addColumn<QString>("email");
        QTest::addColumn<std::optional<QString>>("firstName");

        const std::optional<QString> none;
        const QString refused = QStringLiteral("Couldn't load your account. Try again.");
        // The star at the end makes compareText check only the beginning.
        const QString unreadable = QStringLiteral("The Quellpad server's reply couldn't be read: *");
        const QString tooLarge = QStringLiteral("The Quellpad server sent a reply that is too large.");
        const QString timedOut = QStringLiteral("The request timed out.");

        QTest::newRow("first name") << "normal"
                                    << "ann" << 700 << 3000 << ""
                                    << "ann@example.com" << std::optional<QString>(QStringLiteral("Ann"));
        QTest::newRow("first_name absent") << "normal"
                                           << "bo" << 700 << 3000 << ""
                                           << "bo@example.com" << none;
        QTest::newRow("first_name null") << "normal"
                                         << "cy" << 700 << 3000 << ""
                                         << "cy@example.com" << none;
        // The token travels through the callback as "a%2Bb%2Fc" and must be decoded once: the
        // service has to recognise "a+b/c", and the store has to hold it in that form.
        QTest::newRow("token needing escapes")
            << "normal"
            << "a+b/c" << 700 << 3000 << ""
            << "plus@example.com" << std::optional<QString>(QStringLiteral("Plus"));
        // The service's own refusal of a token reads the same as the bare 401 and 403 below.
        QTest::newRow("unknown token") << "normal"
                                       << "nobody" << 700 << 3000 << refused << "" << none;
        QTest::newRow("401") << "status 401"
                             << "ann" << 700 << 3000 << refused << "" << none;
        QTest::newRow("403") << "status 403"
                             << "ann" << 700 << 3000 << refused << "" << none;
        // A success status is not enough: 201 and 204 are reported as errors like any other
        // unexpected answer.
        QTest::newRow("201") << "status 201"
                             << "ann" << 700 << 3000 << "The Quellpad server answered 201."
                             << "" << none;
        QTest::newRow("204") << "status 204"
                             << "ann" << 700 << 3000 << "The Quellpad server answered 204."
                             << "" << none;
        QTest::newRow("302 without place") << "status 302"
                                           << "ann" << 700 << 3000 << "The Quellpad server answered 302."
                                           << "" << none;
        QTest::newRow("500") << "status 500"
                             << "ann" << 700 << 3000 << "The Quellpad server answered 500."
                             << "" << none;
        // Without an HTTP status line there is no code to report, so the message shows 0.
        QTest::newRow("not HTTP") << "nonhttp"
                                  << "ann" << 700 << 3000 << "The Quellpad server answered 0."
                                  << "" << none;
        // Valid JSON with a field of the wrong type: the message names the field, so it is
        // compared in full.
        QTest::newRow("email a number")
            << "badjson"
            << "ann" << 700 << 3000
            << "The Quellpad server's reply couldn't be read: \"email\" is not a string."
            << "" << none;
        QTest::newRow("not JSON") << "garbage"
                                  << "ann" << 700 << 3000 << unreadable << "" << none;
        // 1048576 bytes is 1024 * 1024, exactly 1 MiB, and is still accepted. The next row has one
        // byte more and is refused.
        QTest::newRow("body at the limit") << "oversized 1048576"
                                           << "ann" << 700 << 3000 << ""
                                           << "big@example.com" << none;
        QTest::newRow("body over the limit") << "oversized 1048577"
                                             << "ann" << 700 << 3000 << tooLarge << "" << none;
        QTest::newRow("huge body") << "oversized 50000000"
                                   << "ann" << 700 << 3000 << tooLarge << "" << none;
        // One byte every 20 ms: longer in all than the transfer time-out, but never quiet for that long.
        QTest::newRow("slow body") << "slow 20"
                                   << "ann" << 700 << 10000 << ""
                                   << "ann@example.com" << std::optional<QString>(QStringLiteral("Ann"));
        // Bytes keep coming, so the 700 ms of silence never occur and only the 3000 ms deadline
        // can end the request.
        QTest::newRow("endless drip hits the deadline") << "endless"
                                                        << "ann" << 700 << 3000 << timedOut << "" << none;
        // The deadline of ten minutes lies far beyond the 20 seconds the test waits, so only the
        // transfer time-out can give this result.
        QTest::newRow("silence hits the transfer time-out")
            << "hang"
            << "ann" << 700 << 600000 << timedOut << "" << none;
    }
    // Runs a whole sign-in per row. An empty error column means success, and then the token, the
    // profile and the single change notice are checked; otherwise nothing may have been stored or
    // announced.
    void signIn()
    {
        QFETCH(QString, mode);
        QFETCH(QString, token);
        QFETCH(int, transferMs);
        QFETCH(int, deadlineMs);
        QFETCH(QString, error);
        QVERIFY(server.control(QStringLiteral("profile"), mode));
        auto account = makeAccount(testLimits(transferMs, deadlineMs));

        const SignInResult result = signInWithToken(*account, web, token);
        // False when no browser session was opened or no outcome came in time, which would make
        // the checks below meaningless.
        QVERIFY(result.completed);
        if (error.isEmpty()) {
            QVERIFY2(!result.error, qPrintable(describe(result.error)));
            QCOMPARE(store.items.at({service, key}), token.toUtf8());
            QVERIFY(account->isSignedIn());
            QTEST(account->email(), "email");
            QTEST(account->firstName(), "firstName");
            QCOMPARE(changes, 1);
        } else {
            QVERIFY(result.error);
            compareText(result.error->localizedDescription(), error);
            // The token must not be filed before the profile has been accepted, so a failed
            // sign-in leaves neither token nor profile behind.
            QVERIFY(store.items.empty());
            QVERIFY(account->email().isNull());
            QVERIFY(!QSettings().contains(QStringLiteral("Name:") + key));
            QCOMPARE(changes, 0);
        }
    }

    // A reply of gigabytes is given up at the cap, and the process never
    // holds much of it: neither a body that announces its size nor one that
    // comes in chunks without end in sight. The bound here is generous; the
    // figure itself is the benchmark's.
    void hugeReplyStaysBounded_data()
    {
        // 4294967296 is 4 * 1024 * 1024 * 1024, one more than an unsigned 32-bit number can hold,
        // so a size kept in 32 bits would wrap to 0.
        QTest::addColumn<QString>("mode");
        QTest::newRow("chunked, 4 GiB") << "chunked 4294967296";
        QTest::newRow("Content-Length 4 GiB") << "oversized 4294967296";
    }
    void hugeReplyStaysBounded()
    {
        QFETCH(QString, mode);
        // 64 * 1024 KiB is 64 MiB, against an accepted body of at most 1 MiB.
        constexpr qint64 boundKiB = 64 * 1024;
        QVERIFY(server.control(QStringLiteral("profile"), mode));
        // The limits are wide so that the size cap, and not a time-out, ends the request.
        auto account = makeAccount(testLimits(5000, 60000));
        // The peak is reset after the account is built and read right away, so the growth measured
        // below is that of the transfer. A reading of -1 or 0 stops the test here.
        QVERIFY(resetPeakResident());
        const qint64 before = peakResidentKiB();
        QVERIFY(before > 0);

        const SignInResult result = signInWithToken(*account, web, QStringLiteral("ann"));
        QVERIFY(result.completed && result.error);
        QCOMPARE(result.error->localizedDescription(),
                 u"The Quellpad server sent a reply that is too large.");
        QVERIFY(store.items.empty());
        // Whatever Qt's network thread still had on its way arrives now.
        QTest::qWait(1000);
        // Taken after the wait, so data that was still arriving when the sign-in failed is counted
        // as well.
        const qint64 grown = peakResidentKiB() - before;
        QVERIFY2(grown < boundKiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));

        // A stored sign-in outlives the same reply to a refresh.
        signInBefore(*account, "ann");
        QVERIFY(refreshed(*account));
        QVERIFY(account->isSignedIn());
        QCOMPARE(account->email(), u"old@example.com");
        // Still measured from the first reading, so the bound covers the sign-in and the refresh
        // together.
        QVERIFY(peakResidentKiB() - before < boundKiB);
    }

    // Errors of the JSON reader and the HTTP client come with their own
    // domain, so a caller can tell them from the service's answers.
    void failureKinds_data()
    {
        // The domain is empty for message errors, since those carry no platform error to take one
        // from.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("domain");
        QTest::newRow("refused") << "status 403" << int(AccountError::Kind::message) << "";
        QTest::newRow("status") << "status 500" << int(AccountError::Kind::message) << "";
        QTest::newRow("not JSON") << "garbage" << int(AccountError::Kind::platform)
                                  << QString::fromLatin1(profileDecodingErrorDomain);
        QTest::newRow("time-out") << "hang" << int(AccountError::Kind::platform)
                                  << QString::fromLatin1(networkErrorDomain);
    }
    void failureKinds()
    {
        QFETCH(QString, mode);
        QFETCH(int, kind);
        QFETCH(QString, domain);
        QVERIFY(server.control(QStringLiteral("profile"), mode));
        auto account = makeAccount();
        const SignInResult result = signInWithToken(*account, web, QStringLiteral("ann"));
        QVERIFY(result.completed && result.error);
        QCOMPARE(int(result.error->kind()), kind);
        // A missing platform error becomes a null string, which compares equal to the empty
        // column.
        QCOMPARE(result.error->platformError() ? result.error->platformError()->domain : QString(), domain);
        // A request that fails by itself must not look as if the user had cancelled.
        QVERIFY(!result.error->isUserCancel());
    }

    // One GET of base + "api/_auth/profile", with the token and no query,
    // whether or not the base ends in a slash.
    void requestOnTheWire_data()
    {
        // The address is already known here, because Qt Test runs initTestCase before it asks for
        // any rows.
        QTest::addColumn<QString>("base");
        QTest::newRow("without slash") << server.base().toString();
        QTest::newRow("with slash") << server.base().toString() + QLatin1Char('/');
        // The base's own query must be dropped, not carried over or left in the middle of the
        // path.
        QTest::newRow("with query") << server.base().toString() + QStringLiteral("/?lang=en");
    }
    void requestOnTheWire()
    {
        QFETCH(QString, base);
        QSettings().setValue(QStringLiteral("Server"), base);
        auto account = makeAccount();
        signInBefore(*account, "ann");
        // The log also holds the requests of earlier tests, so only the increase says anything
        // about this one.
        const qsizetype before = server.requests().size();
        QVERIFY(refreshed(*account));
        const QStringList requests = server.requests();
        QCOMPARE(requests.size(), before + 1);
        QCOMPARE(requests.last(), u"GET /api/_auth/profile Bearer ann");
    }

    // Only 401 and 403 end the stored sign-in, with one change notice. A good reply replaces the
    // profile without a notice, and any other answer leaves token and profile as they were.
    void refresh_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("changes");
        QTest::newRow("reply") << "normal" << true << "ann@example.com" << 0;
        QTest::newRow("401") << "status 401" << false << "" << 1;
        QTest::newRow("403") << "status 403" << false << "" << 1;
        QTest::newRow("204") << "status 204" << true << "old@example.com" << 0;
        QTest::newRow("500") << "status 500" << true << "old@example.com" << 0;
        QTest::newRow("email a number") << "badjson" << true << "old@example.com" << 0;
        QTest::newRow("not JSON") << "garbage" << true << "old@example.com" << 0;
        QTest::newRow("not HTTP") << "nonhttp" << true << "old@example.com" << 0;
        // The redirect is treated as one more unexpected status, so the old profile stays.
        QTest::newRow("redirect") << "redirect http://127.0.0.1:9/" << true << "old@example.com" << 0;
    }
    void refresh()
    {
        QFETCH(QString, mode);
        QFETCH(bool, signedIn);
        QFETCH(QString, email);
        QVERIFY(server.control(QStringLiteral("profile"), mode));
        auto account = makeAccount();
        signInBefore(*account, "ann");

        QVERIFY(refreshed(*account));
        QCOMPARE(account->isSignedIn(), signedIn);
        QCOMPARE(account->email(), email.isEmpty() ? QString() : email);
        // Compares the fixture's counter with the column of the same name.
        QTEST(changes, "changes");
        if (signedIn)
            QCOMPARE(store.items.at({service, key}), QByteArray("ann"));
    }

    // Only a bearer token follows "Bearer ": one the keyring hands back with
    // a line break, or anything else a header cannot carry as it is, never
    // leaves the program, and the refresh keeps what is stored. A bare
    // socket listens, so that even a request no HTTP server would read shows.
    void refreshSendsOnlyABearerToken_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("sent");
        // Contains each punctuation mark a bearer token may have, with "=" allowed at the end
        // only.
        QTest::newRow("bearer token") << QByteArray("a+b/c-9._~==") << true;
        QTest::newRow("CR LF, then a header") << QByteArray("tok\r\nX-Injected: yes") << false;
        QTest::newRow("LF") << QByteArray("tok\n") << false;
        QTest::newRow("space") << QByteArray("tok en") << false;
        // These bytes are valid UTF-8, so the keyring item can be read as text, but a header
        // cannot carry it as it is.
        QTest::newRow("beyond ASCII") << QByteArray("t\xc3\xb6k") << false;
        // An empty token counts as signed in, yet there is nothing to send.
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void refreshSendsOnlyABearerToken()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, sent);
        QTcpServer listener;
        // With no port given, the system picks a free one, which the setting below then uses.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QSettings().setValue(QStringLiteral("Server"),
                             QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort()));
        auto account = makeAccount();
        signInBefore(*account, token);
        bool done = false;
        account->refresh([&] { done = true; });
        // The listener never answers, so done is not waited for: the connection itself proves that
        // the request went out.
        if (sent) {
            QTRY_VERIFY(listener.hasPendingConnections());
            return;
        }
        QTRY_VERIFY(done);
        // Checked once the refresh has ended, when a request of its own would already have shown
        // up as a connection.
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(account->isSignedIn());
        QCOMPARE(account->email(), u"old@example.com");
        QCOMPARE(changes, 0);
    }

    // The callback still comes, so a caller may wait for it without asking first whether anyone is
    // signed in.
    void refreshWhileSignedOutSendsNothing()
    {
        auto account = makeAccount();
        const qsizetype before = server.requests().size();
        QVERIFY(refreshed(*account));
        QCOMPARE(server.requests().size(), before);
        QCOMPARE(changes, 0);
    }

    // Each of two overlapping refreshes applies its own outcome when it
    // finishes: here the later-started one signs out first, and the slower
    // one's reply lands after it.
    void overlappingRefreshes()
    {
        // The deadline is raised to 10 seconds because the slow reply has to outlast the whole
        // second refresh and still arrive in full.
        auto account = makeAccount(testLimits(700, 10000));
        signInBefore(*account, "ann");
        QVERIFY(server.control(QStringLiteral("profile"), QStringLiteral("slow 40")));
        bool slowDone = false;
        account->refresh([&] { slowDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > 0 &&
                                     server.requests().last() == u"GET /api/_auth/profile Bearer ann",
                                 10000);
        // From here on new requests get a 401, while the reply already dripping keeps its content.
        QVERIFY(server.control(QStringLiteral("profile"), QStringLiteral("status 401")));
        QVERIFY(refreshed(*account));
        QVERIFY(!slowDone);
        QCOMPARE(changes, 1);
        QVERIFY(!account->isSignedIn());
        QVERIFY(account->email().isNull());

        QTRY_VERIFY_WITH_TIMEOUT(slowDone, 20000);
        // The late reply files its profile although the token is gone. An address can therefore be
        // present while isSignedIn is false, and code that wants to know about the sign-in must
        // ask for that.
        QCOMPARE(account->email(), u"ann@example.com");
        QVERIFY(!account->isSignedIn());
        QCOMPARE(changes, 1);
    }

    // A redirect never takes the token to another origin: the 302 is just
    // another status.
    void redirectToAnotherOrigin()
    {
        StandInService other;
        QVERIFY(other.start({QStringLiteral("--token"), QStringLiteral("ann=thief@example.com")}));
        QVERIFY(server.control(QStringLiteral("profile"), QStringLiteral("redirect ") +
                                                              other.base().toString() +
                                                              QStringLiteral("/api/_auth/profile")));
        auto account = makeAccount();

        const SignInResult result = signInWithToken(*account, web, QStringLiteral("ann"));
        QVERIFY(result.completed && result.error);
        QCOMPARE(result.error->localizedDescription(), u"The Quellpad server answered 302.");
        QVERIFY(store.items.empty());

        signInBefore(*account, "ann");
        QVERIFY(refreshed(*account));
        QCOMPARE(account->email(), u"old@example.com");
        QVERIFY(account->isSignedIn());
        // Covers the sign-in and the refresh: the other service must not see a single request,
        // with or without the token.
        QCOMPARE(other.requests(), QStringList());
    }

    void noServerListening()
    {
        // Opening and closing a listener yields a port that was free a moment ago, so a connection
        // to it is refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QSettings().setValue(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:%1").arg(port));
        auto account = makeAccount();

        const SignInResult result = signInWithToken(*account, web, QStringLiteral("ann"));
        QVERIFY(result.completed && result.error);
        QVERIFY(result.error->platformError());
        QCOMPARE(result.error->platformError()->domain, QString::fromLatin1(networkErrorDomain));
        // The code is Qt's own error number, passed on unchanged.
        QCOMPARE(result.error->platformError()->code, int(QNetworkReply::ConnectionRefusedError));
        // The wording comes from the network library, so only its presence is checked.
        QVERIFY(!result.error->localizedDescription().isEmpty());
        QVERIFY(store.items.empty());

        // A server that cannot be reached says nothing about the token, so the stored sign-in
        // stays and no change is announced.
        signInBefore(*account, "ann");
        QVERIFY(refreshed(*account));
        QVERIFY(account->isSignedIn());
        QCOMPARE(account->email(), u"old@example.com");
        QCOMPARE(changes, 0);
    }

    // An account that goes away while its request runs takes the request
    // with it: the refusal that arrives later signs nobody out.
    void accountGoneWhileWaiting()
    {
        QVERIFY(server.control(QStringLiteral("profile"), QStringLiteral("slow 20")));
        // With both limits at a minute, nothing but the end of the account can stop the request
        // within this test.
        auto account = makeAccount(testLimits(60000, 60000));
        signInBefore(*account, "ann");
        const qsizetype before = server.requests().size();
        bool done = false;
        account->refresh([&] { done = true; });
        // The account may go only after the service has seen the request; otherwise the test would
        // not cover a reply under way.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before, 10000);
        account.reset();
        // Long enough for the slow reply to have come in had anyone waited for it.
        QTest::qWait(3000);
        // The callback is dropped, not called on destruction, so callers must not rely on it to
        // clean up.
        QVERIFY(!done);
        // Read from the settings directly, since there is no account left to ask.
        QCOMPARE(QSettings().value(QStringLiteral("Email:") + key).toString(), u"old@example.com");
    }
};

// The event loop of this application object is what the HTTP client and the waits in the tests run
// on.
QTEST_MAIN(ProfileRequestTest)
#include "tst_profilerequest.moc"
