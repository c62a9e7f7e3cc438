// The stand-in account service, spoken to over real loopback HTTP the way the
// program and other tests speak to it.

#include "support/StandInService.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

// What is left of an answer once its QNetworkReply is gone. The status stays 0 when no HTTP status
// line arrived, and finished tells a completed exchange, even a failed one, from one that ran out
// of time.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray location;
    bool finished = false;
};

} // namespace

// Most tests share one running service and set its behaviour through its control paths; those that
// need other start options or a restart run a service of their own. The service keeps its modes
// between requests, so init() puts them back, while added tokens and the request log carry over
// from test to test.
class TestAccountService : public QObject {
    Q_OBJECT

private:
    StandInService service_;
    QNetworkAccessManager network_;

    // One request; gives up (finished false) after waitMs.
    Reply fetch(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QByteArray &token = {}, int waitMs = 10000)
    {
        // Goes to the shared service; tests with their own service call fetchFrom().
        return fetchFrom(service_, method, path, body, token, waitMs);
    }
    Reply fetchFrom(const StandInService &service, const QByteArray &method, const QString &path,
                    const QByteArray &body = {}, const QByteArray &token = {}, int waitMs = 10000)
    {
        QNetworkRequest request(service.url(path));
        // A redirect is itself the result under test: sign-in answers with a 302 to a quellpad:
        // address, which the network manager could not fetch. Left unfollowed, its status and
        // Location stay readable.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // An empty token sends no Authorization header at all, which is how tests ask as a client
        // that is not signed in.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = network_.sendCustomRequest(request, method, body);
        // The loop ends with the reply or with the timer, whichever comes first. The timer has the
        // loop as its context, so it is dropped when the loop goes out of scope after an early
        // answer.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        // Read before abort() below, which would itself finish the reply and hide that the time
        // ran out. The body holds whatever had arrived by then, so an unfinished answer can be
        // examined too.
        result.finished = reply->isFinished();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = reply->error();
        result.body = reply->readAll();
        result.location = reply->rawHeader("Location");
        reply->abort();
        reply->deleteLater();
        return result;
    }

    void control(const QString &which, const QByteArray &line)
    {
        // A failed QCOMPARE leaves this helper but not its caller: the failure is recorded and the
        // calling test runs on.
        QCOMPARE(fetch("POST", "/_control/" + which, line).status, 204);
    }

    static QUrlQuery callbackQuery(const Reply &reply)
    {
        const QUrl callback(QString::fromUtf8(reply.location));
        // On failure QCOMPARE returns without a value, which a function returning QUrlQuery cannot
        // do, so it sits in a lambda. The query is returned even when the scheme is wrong.
        [&] {
            QCOMPARE(callback.scheme(), QStringLiteral("quellpad"));
        }();
        return QUrlQuery(callback);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Three forms of account: a name after the colon is the first name, no colon means the
        // profile has no first_name, and a colon with nothing after it means first_name is null.
        // Later tests rely on these tokens.
        QVERIFY(service_.start({"--token", "t-ann=ann@example.com:Ann", "--token", "t-bo=bo@example.com",
                                "--token", "t-cy=cy@example.com:"}));
    }

    void init()
    {
        // Runs before each test and each data row, so a mode set by one row, such as "hang", does
        // not reach the next.
        control("profile", "normal");
        control("callback", "normal");
    }

    void profileOfKnownAndUnknownTokens_data()
    {
        // The json column is compared as a parsed document, so key order and spacing do not
        // matter, but a missing first_name and a null one do differ.
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("with first name")
            << QByteArray("t-ann") << 200 << QByteArray(R"({"email":"ann@example.com","first_name":"Ann"})");
        QTest::newRow("no first name")
            << QByteArray("t-bo") << 200 << QByteArray(R"({"email":"bo@example.com"})");
        QTest::newRow("null first name")
            << QByteArray("t-cy") << 200 << QByteArray(R"({"email":"cy@example.com","first_name":null})");
        QTest::newRow("unknown token") << QByteArray("nope") << 401 << QByteArray("{}");
        // The empty token makes fetch() leave the header out; the answer is the same as for a
        // token nobody knows.
        QTest::newRow("no header") << QByteArray() << 401 << QByteArray("{}");
    }
    void profileOfKnownAndUnknownTokens()
    {
        QFETCH(QByteArray, token);
        QFETCH(int, status);
        QFETCH(QByteArray, json);
        const Reply reply = fetch("GET", "/api/_auth/profile", {}, token);
        QCOMPARE(reply.status, status);
        QCOMPARE(QJsonDocument::fromJson(reply.body), QJsonDocument::fromJson(json));
    }

    void pagesAndUnknownPaths()
    {
        const Reply account = fetch("GET", "/account");
        QCOMPARE(account.status, 200);
        QVERIFY(account.body.contains("Your Quellpad account"));
        QCOMPARE(fetch("GET", "/nothing-here").status, 404);
        // The path exists for GET, but another method on it counts as unknown.
        QCOMPARE(fetch("POST", "/account", "x=1").status, 404);
        // A login page request without a state is refused, even with a valid mode.
        QCOMPARE(fetch("GET", "/app-login?qp_mode=login").status, 400);
        // An unknown mode is refused with 400, so a misspelt mode in control(), which expects 204,
        // fails the test instead of passing unnoticed.
        QCOMPARE(fetch("POST", "/_control/profile", "no-such-mode").status, 400);
    }

    void loginPageShowsTheRoutesButton_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("signup") << "qp_mode=signup" << QByteArray("Create account");
        QTest::newRow("login") << "qp_mode=login" << QByteArray("Sign in");
        QTest::newRow("google") << "qp_provider=google" << QByteArray("Continue with Google");
    }
    void loginPageShowsTheRoutesButton()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, button);
        // The state decodes to <b>"x&, which has a tag, a quote and an ampersand: each could break
        // out of or garble the value attribute it is written into.
        const Reply reply = fetch("GET", "/app-login?state=%3Cb%3E%22x%26&" + query);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.contains("<button type=\"submit\">" + button + "</button>"));
        // The state is echoed into the form escaped, never as markup.
        QVERIFY(reply.body.contains("value=\"&lt;b&gt;&quot;x&amp;\""));
        QVERIFY(!reply.body.contains("<b>"));
    }

    void formSubmitIssuesAWorkingToken()
    {
        // Form data writes a space as +, so the state sent is "S 1/" and the name "Dee Dee".
        const Reply reply = fetch("POST", "/app-login/complete",
                                  "state=S+1%2F&route=signup&email=dee%40example.com&first_name=Dee+Dee");
        QCOMPARE(reply.status, 302);
        const QUrlQuery query = callbackQuery(reply);
        // QUrlQuery does not read + as a space, so the service has to send the space back
        // percent-encoded; a bare + would come out as "S+1/" and fail here.
        QCOMPARE(query.queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("S 1/"));
        const QByteArray token = query.queryItemValue("token", QUrl::FullyDecoded).toUtf8();
        QCOMPARE(token.size(), 43);
        // The token from the callback is used as the program would use it, which shows that the
        // service registered it with the submitted name.
        const Reply profile = fetch("GET", "/api/_auth/profile", {}, token);
        QCOMPARE(profile.status, 200);
        QCOMPARE(QJsonDocument::fromJson(profile.body).object().value("first_name").toString(),
                 QStringLiteral("Dee Dee"));

        // Each approval is a new token; an empty e-mail shows the form again.
        const Reply again =
            fetch("POST", "/app-login/complete", "state=S&route=login&email=dee%40example.com");
        QVERIFY(callbackQuery(again).queryItemValue("token").toUtf8() != token);
        const Reply noEmail = fetch("POST", "/app-login/complete", "state=S&route=login&email=");
        QCOMPARE(noEmail.status, 200);
        QVERIFY(noEmail.body.contains("Enter an e-mail address."));
        // A missing state is an error, unlike the empty e-mail above, which gets the form with a
        // message and status 200.
        QCOMPARE(fetch("POST", "/app-login/complete", "route=login&email=a%40b.c").status, 400);
    }

    // With a file to keep them in, the accounts outlive the service, even
    // one killed: a token one run issued or was given is known to the
    // next, its profile as it was, a missing first name and a null one
    // told apart.
    void accountsOutliveARestart()
    {
        // The service reads and writes this file; the test only passes its path on. The directory
        // comes from the environment of the test run.
        const QString file = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR") + "/profile/accounts.json";
        QByteArray issued;
        {
            // The three accounts reach the first service by different ways: an option at start, a
            // sign-in through the form, and the control path while it runs. All of them have to
            // end up in the file.
            StandInService first;
            QVERIFY(first.start({"--accounts", file, "--token", "t-gil=gil@example.com"}));
            const Reply signedIn = fetchFrom(first, "POST", "/app-login/complete",
                                             "state=S&route=login&email=fay%40example.com");
            QCOMPARE(signedIn.status, 302);
            issued = callbackQuery(signedIn).queryItemValue("token", QUrl::FullyDecoded).toUtf8();
            // The service's own control() is used, since the helper of that name in this class
            // talks to service_.
            QVERIFY(first.control("token", "t-hal=hal@example.com:Hal"));
            // Stopped before the second one starts, so that the file is the one thing the two have
            // in common.
            first.stop();
        }

        StandInService second;
        QVERIFY(second.start({"--accounts", file}));
        // The form was sent without a first name, which is kept as null; t-gil was given without a
        // colon, so its profile has no such key.
        const QList<std::pair<QByteArray, QByteArray>> known{
            {issued, R"({"email":"fay@example.com","first_name":null})"},
            {"t-gil", R"({"email":"gil@example.com"})"},
            {"t-hal", R"({"email":"hal@example.com","first_name":"Hal"})"},
        };
        for (const auto &[token, profile] : known) {
            const Reply reply = fetchFrom(second, "GET", "/api/_auth/profile", {}, token);
            QCOMPARE(reply.status, 200);
            QCOMPARE(QJsonDocument::fromJson(reply.body), QJsonDocument::fromJson(profile));
        }
        // Loading the accounts does not make the service accept just any token.
        QCOMPARE(fetchFrom(second, "GET", "/api/_auth/profile", {}, "t-unknown").status, 401);
        // Without the file, a service knows none of them.
        StandInService forgetful;
        QVERIFY(forgetful.start());
        QCOMPARE(fetchFrom(forgetful, "GET", "/api/_auth/profile", {}, issued).status, 401);
    }

    void unreadableAccountsFileEndsTheService()
    {
        const QString file = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR") + "/not-accounts.json";
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Valid JSON of the wrong shape, an array where an object is needed, so a check for parse
        // errors alone would not catch it. The file is closed before the start so that the content
        // is on disk.
        bad.write("[\"not\", \"an object\"]");
        bad.close();
        StandInService broken;
        QVERIFY(!broken.start({"--accounts", file}));
    }

    void autoApproveRedirectsAtOnce()
    {
        StandInService approving;
        // Approval is chosen at start, so this test needs its own service. The colon with no name
        // after it gives the null first_name expected below.
        QVERIFY(approving.start({"--auto-approve", "eve@example.com:"}));
        QNetworkRequest request(approving.url("/app-login?state=abc_DEF-123&qp_mode=login"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network_.get(request);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        // The login page answers the plain GET with the callback redirect; no form is submitted in
        // between.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        const QUrlQuery query(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        QCOMPARE(query.queryItemValue("state"), QStringLiteral("abc_DEF-123"));
        QNetworkRequest profile(approving.url("/api/_auth/profile"));
        profile.setRawHeader("Authorization", "Bearer " + query.queryItemValue("token").toUtf8());
        QNetworkReply *profileReply = network_.get(profile);
        QVERIFY(QTest::qWaitFor([&] { return profileReply->isFinished(); }, 10000));
        QCOMPARE(QJsonDocument::fromJson(profileReply->readAll()),
                 QJsonDocument::fromJson(R"({"email":"eve@example.com","first_name":null})"));
        // After an early return from a failed check the replies are left to network_, which owns
        // them as their parent.
        delete reply;
        delete profileReply;
    }

    void callbackModes_data()
    {
        // An empty expectedState means that the callback has no state item. itemCount covers the
        // whole query, so an item too many is noticed even when state and token are right.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("expectedState"); // "*" = present but different
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("emptyToken");
        QTest::addColumn<int>("itemCount");
        QTest::newRow("normal") << QByteArray("normal") << "S" << true << false << 2;
        QTest::newRow("wrong-state") << QByteArray("wrong-state") << "*" << true << false << 2;
        QTest::newRow("no-state") << QByteArray("no-state") << "" << true << false << 1;
        QTest::newRow("no-token") << QByteArray("no-token") << "S" << false << false << 1;
        QTest::newRow("empty-token") << QByteArray("empty-token") << "S" << true << true << 2;
        // The state and the token as usual, plus two more items: 4.
        QTest::newRow("extra-items") << QByteArray("extra-items") << "S" << true << false << 4;
    }
    void callbackModes()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, expectedState);
        QFETCH(bool, hasToken);
        QFETCH(bool, emptyToken);
        QFETCH(int, itemCount);
        // The mode has to be set before the form is submitted, because the service builds the
        // callback while answering that request.
        control("callback", mode);
        const QUrlQuery query =
            callbackQuery(fetch("POST", "/app-login/complete", "state=S&route=login&email=f%40example.com"));
        QCOMPARE(query.queryItems().size(), itemCount);
        // Three cases: no state at all, a state that is there but is not the "S" sent, and the
        // exact state.
        if (expectedState.isEmpty())
            QVERIFY(!query.hasQueryItem("state"));
        else if (expectedState == u"*")
            QVERIFY(!query.queryItemValue("state").isEmpty() && query.queryItemValue("state") != u"S");
        else
            QCOMPARE(query.queryItemValue("state"), expectedState);
        QCOMPARE(query.hasQueryItem("token"), hasToken);
        // For a missing token emptyToken has no meaning and is not looked at.
        if (hasToken)
            QCOMPARE(query.queryItemValue("token").isEmpty(), emptyToken);
    }

    void profileModesThatFinish_data()
    {
        // Each row gives the mode line as sent to the control path, with its argument after a
        // space, and what a client then sees.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: not compared
        QTest::addColumn<int>("bodySize");    // -1: not compared
        QTest::newRow("status 500") << QByteArray("status 500") << 500 << QByteArray("{}") << -1;
        QTest::newRow("status 403") << QByteArray("status 403") << 403 << QByteArray("{}") << -1;
        // An empty body column means "not compared", so it is the size of 0 that checks that
        // nothing was sent.
        QTest::newRow("status 204") << QByteArray("status 204") << 204 << QByteArray() << 0;
        QTest::newRow("badjson") << QByteArray("badjson") << 200 << QByteArray(R"({"email": 42})") << -1;
        QTest::newRow("garbage") << QByteArray("garbage") << 200 << QByteArray("not json") << -1;
        QTest::newRow("slow") << QByteArray("slow 5") << 200
                              << QByteArray(R"({"email":"ann@example.com","first_name":"Ann"})") << -1;
        // Three million bytes are checked by size here and by form in the test, not byte by byte.
        QTest::newRow("oversized") << QByteArray("oversized 3000000") << 200 << QByteArray() << 3000000;
        // The target is never contacted, since fetch() does not follow redirects; the test just
        // compares the address.
        QTest::newRow("redirect") << QByteArray("redirect http://127.0.0.1:1/elsewhere") << 302
                                  << QByteArray() << -1;
    }
    void profileModesThatFinish()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, bodySize);
        control("profile", mode);
        const Reply reply = fetch("GET", "/api/_auth/profile", {}, "t-ann");
        QVERIFY(reply.finished);
        QCOMPARE(reply.status, status);
        if (!body.isEmpty())
            QCOMPARE(reply.body, body);
        if (bodySize >= 0)
            QCOMPARE(reply.body.size(), bodySize);
        // Of the rows only "oversized" gets here, the others having a size of 0 or -1. Its body
        // has to be a real JSON object, so that a client can reject it for its size alone.
        if (bodySize > 100)
            QVERIFY(QJsonDocument::fromJson(reply.body).isObject());
        if (status == 302)
            QCOMPARE(reply.location, QByteArray("http://127.0.0.1:1/elsewhere"));
    }

    void profileModesThatNeverFinish()
    {
        // Headers and the start of the body arrive, but no end. fetch() uses up its whole wait in
        // such modes, hence the short 600 ms here and 300 ms for "hang".
        control("profile", "endless");
        Reply reply = fetch("GET", "/api/_auth/profile", {}, "t-ann", 600);
        QVERIFY(!reply.finished);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.startsWith("{\"email\": \""));

        // Here not even a status line comes, so the status stays 0 and finished tells it from a
        // failed request.
        control("profile", "hang");
        reply = fetch("GET", "/api/_auth/profile", {}, "t-ann", 300);
        QVERIFY(!reply.finished);
        QCOMPARE(reply.status, 0);

        // The answer is not HTTP: the request ends by itself, with an error and without a status,
        // so the normal wait is enough.
        control("profile", "nonhttp");
        reply = fetch("GET", "/api/_auth/profile", {}, "t-ann");
        QVERIFY(reply.finished);
        QVERIFY(reply.error != QNetworkReply::NoError);
        QCOMPARE(reply.status, 0);
    }

    void requestLogAndAddedTokens()
    {
        control("token", "t-new=new@example.com:Nia");
        QCOMPARE(fetch("GET", "/api/_auth/profile", {}, "t-new").status, 200);
        // Sent without a token, which the log shows as "-".
        fetch("GET", "/api/_auth/profile");
        // Earlier tests have filled the log too, so the lines are counted from the end. The text
        // ends in a newline, which makes the last piece of the split empty: the newest request is
        // at size - 2 and the one before it at size - 3. The request that fetches the log is not
        // in it yet.
        const QList<QByteArray> lines = fetch("GET", "/_control/requests").body.split('\n');
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[lines.size() - 3], QByteArray("GET /api/_auth/profile Bearer t-new"));
        QCOMPARE(lines[lines.size() - 2], QByteArray("GET /api/_auth/profile -"));
        QCOMPARE(lines.last(), QByteArray());
    }
};

// Provides main() with an application object, which the network requests and event loops above
// need.
QTEST_MAIN(TestAccountService)
#include "tst_accountservice.moc"
