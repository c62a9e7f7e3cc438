// The web sign-in: the address handed to the browser session, what the
// callback must carry, and what is stored afterwards. The browser session is
// a fake driven by the test; the profile request is real HTTP against the
// stand-in account service.

#include "account/AccountFixture.h"
#include "account/SignInDriver.h"
#include "platform/linux/web/BrowserWebAuthentication.h"
#include "support/ScopedEnv.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include <memory>

namespace {

// Compared word for word with localizedDescription(). A callback that is turned down and a session
// that ends with neither an address nor an error share this text; only kind() tells them apart,
// message for the first and cancelled for the second.
const QString cancelledText = QStringLiteral("Sign-in was cancelled.");
const QString keyringText =
    QStringLiteral("Your sign-in couldn't be saved in the keyring. Check that a keyring "
                   "(Secret Service) is running and unlocked, then try again.");

// The state differs from one sign-in to the next, so tests can check only its shape: exactly 43
// characters, each a letter, a digit, "-" or "_". None of these needs percent-encoding in a query,
// so the value can be pasted into a callback address as it is.
bool isStateValue(const QString &state)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return shape.match(state).hasMatch();
}

// What a browser does with the sign-in page when the service approves at
// once: GET it and take the address of its redirect.
QUrl followSignInPage(const QUrl &address)
{
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    // The redirect leads to a quellpad: address, which cannot be fetched over HTTP. Following it
    // would end in an error, so the reply is left at the redirect and its Location header is read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The manager owns its replies as their QObject parent. Declared after it, the reply is
    // deleted first and leaves its parent; the other way round it would be deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // qWaitFor keeps the event loop running, without which the reply would never finish. After 10
    // seconds the result is an empty address, and the caller's check for the quellpad scheme then
    // fails.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {};
    return QUrl::fromEncoded(reply->rawHeader("Location"));
}

} // namespace

class SignInTest : public QObject, private AccountFixture {
    Q_OBJECT

private:
    std::unique_ptr<Account> account;

    void makeAccount() { account = countingAccount(); }
    // Sets up a finished sign-in without a browser or a request: the token goes straight into the
    // store, the profile through remember(). Tests that use it expect changes to be 0 after a
    // failure and 1 after a success, so this step must not count as a change.
    void signInBefore()
    {
        store.items[{service, key}] = "ann";
        account->remember({QStringLiteral("ann@example.com"), QStringLiteral("Ann")});
    }
    // Only for tests that start signed out, since it wants the whole store empty. A failed check
    // returns from this helper and not from its caller, so the test is marked as failed but its
    // remaining lines still run.
    void verifyNothingStored()
    {
        QVERIFY(store.items.empty());
        QVERIFY(!QSettings().contains(QStringLiteral("Email:") + key));
        QVERIFY(!QSettings().contains(QStringLiteral("Name:") + key));
        QCOMPARE(changes, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startService({QStringLiteral("--token"), QStringLiteral("ann=ann@example.com:Ann"),
                              QStringLiteral("--token"), QStringLiteral("bo=bo@example.com"),
                              QStringLiteral("--token"), QStringLiteral("a+b/c=plus@example.com:Plus"),
                              QStringLiteral("--token"), QStringLiteral("Az09-._~+/===signs@example.com"),
                              QStringLiteral("--auto-approve"), QStringLiteral("eve@example.com:Eve")}));
    }
    void init()
    {
        QVERIFY(resetAll());
        // The service runs on from test to test, and throughTheServicePage() changes this mode, so
        // it is put back before each row.
        QVERIFY(server.control(QStringLiteral("callback"), QStringLiteral("normal")));
        makeAccount();
    }
    // Runs after a failed check too. A sign-in may still be pending here, as at the end of
    // address(), and its account must not live on into the next row.
    void cleanup() { account.reset(); }

    void address_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // The three base paths cover joining: "" gives "/app-login", while "/base" and "/base/"
        // both give "/base/app-login", with no slash doubled or lost. Routes travel as int and are
        // turned back into Account::Route in the test.
        QTest::newRow("google") << "" << int(Account::Route::google) << "/app-login"
                                << "qp_provider"
                                << "google";
        QTest::newRow("signup") << "/base" << int(Account::Route::signup) << "/base/app-login"
                                << "qp_mode"
                                << "signup";
        QTest::newRow("login") << "/base/" << int(Account::Route::login) << "/base/app-login"
                               << "qp_mode"
                               << "login";
    }
    void address()
    {
        QFETCH(QString, basePath);
        QFETCH(int, route);
        QFETCH(QString, name);
        QFETCH(QString, value);
        // init() has already made an account by now. The setting is written first and the account
        // made again, so that the one under test starts out with this server address.
        QSettings().setValue(QStringLiteral("Server"), server.base().toString() + basePath);
        makeAccount();
        auto from = std::make_unique<QWidget>();

        auto result = beginSignIn(*account, Account::Route(Account::Route::Value(route)), from.get());
        // Checked before first() is used, which must not be called on an empty list.
        QCOMPARE(web.live.size(), 1);
        const FakeWebAuthentication::Session &session = *web.live.first();
        QVERIFY(session.started);
        QCOMPARE(session.scheme, u"quellpad");
        QCOMPARE(session.url.scheme(), u"http");
        QCOMPARE(session.url.host(), u"127.0.0.1");
        QCOMPARE(session.url.port(), int(server.port()));
        QTEST(session.url.path(), "path");

        // The order is part of the check: state comes first, then the one item that belongs to the
        // route.
        const auto items = QUrlQuery(session.url).queryItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].first, u"state");
        QVERIFY2(isStateValue(items[0].second), qPrintable(items[0].second));
        QCOMPARE(items[1], qMakePair(name, value));
        // Compares the query as a whole, so a stray separator or an additional item would show.
        // For the signup row it is "state=", the 43 characters, then "&qp_mode=signup".
        QCOMPARE(session.url.query(), QStringLiteral("state=%1&%2=%3").arg(items[0].second, name, value));

        // The window started from is only referred to, never kept alive.
        QCOMPARE(account->signInAnchor(), from.get());
        // Destroying the window in mid sign-in must leave a null anchor instead of a dangling
        // pointer, and the sign-in itself goes on: it is neither completed nor cancelled by this.
        from.reset();
        QCOMPARE(account->signInAnchor(), nullptr);
        QVERIFY(!result->completed);
    }

    // Every sign-in has its own state; a second one drops the first
    // session, which then never reports, and the first one's state is no
    // good for the second.
    void secondSignInReplacesTheFirst()
    {
        // The counter is compared with its value at the start, so sessions made by earlier tests
        // don't matter. Two more created but only one live shows that the first session was really
        // dropped.
        const int before = web.created;
        auto first = beginSignIn(*account);
        QCOMPARE(web.live.size(), 1);
        const QString firstState = stateOf(*web.live.first());
        auto second = beginSignIn(*account, Account::Route::signup);
        QCOMPARE(web.created, before + 2);
        QCOMPARE(web.live.size(), 1);
        const QString secondState = stateOf(*web.live.first());
        QVERIFY(isStateValue(firstState) && isStateValue(secondState));
        QVERIFY(firstState != secondState);

        // The live session is now the second one, and it gets a callback with a valid token but
        // the first one's state. That ends the second sign-in with an error; it does not go on
        // waiting for a better callback.
        web.live.first()->redirect(QStringLiteral("quellpad://auth?state=%1&token=ann").arg(firstState));
        QVERIFY(waitFor(*second));
        QVERIFY(second->error);
        QCOMPARE(second->error->localizedDescription(), cancelledText);
        // The text is the one for a cancelled sign-in, but the kind is message, as nobody
        // cancelled anything here.
        QCOMPARE(int(second->error->kind()), int(AccountError::Kind::message));
        QVERIFY(!first->completed);
        verifyNothingStored();
    }

    // A state exists only once the session has been started, so the rows hold placeholders that
    // are filled in when the callback is delivered.
    void callback_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("token"); // empty: the sign-in fails with "Sign-in was cancelled."

        QTest::newRow("state and token") << "quellpad://auth?state=%STATE%&token=ann"
                                         << "ann";
        // Items the sign-in doesn't know are passed over, wherever they stand and even without a
        // value, like "flag".
        QTest::newRow("further items") << "quellpad://auth?lang=en&state=%STATE%&qp_extra=1&token=bo&flag"
                                       << "bo";
        QTest::newRow("host and path not examined")
            << "quellpad://elsewhere/deep/path?token=ann&state=%STATE%"
            << "ann";
        // Names are decoded before they are compared: %61 is "a" and %6F is "o", so these are
        // state and token.
        QTest::newRow("names percent-encoded") << "quellpad://auth?st%61te=%STATE%&t%6Fken=ann"
                                               << "ann";
        QTest::newRow("token percent-encoded") << "quellpad://auth?state=%STATE%&token=a%2Bb%2Fc"
                                               << "a+b/c";
        // HTML form decoding would turn "+" into a space and the token into "a b/c". Here "+"
        // stands for itself, the same as %2B in the row above.
        QTest::newRow("plus is no space") << "quellpad://auth?state=%STATE%&token=a+b/c"
                                          << "a+b/c";
        QTest::newRow("first state counts, good") << "quellpad://auth?state=%STATE%&state=other&token=ann"
                                                  << "ann";
        // A good state further on does not make up for a bad first one.
        QTest::newRow("first state counts, bad") << "quellpad://auth?state=other&state=%STATE%&token=ann"
                                                 << "";
        // The first token is empty and is still the one that counts; it is not skipped in favour
        // of the next.
        QTest::newRow("first token counts") << "quellpad://auth?state=%STATE%&token=&token=ann"
                                            << "";
        QTest::newRow("no state") << "quellpad://auth?token=ann"
                                  << "";
        QTest::newRow("empty state") << "quellpad://auth?state=&token=ann"
                                     << "";
        QTest::newRow("state without value") << "quellpad://auth?state&token=ann"
                                             << "";
        // The comparison is case-sensitive, as "A" and "a" are different characters of a state.
        QTest::newRow("state in capitals") << "quellpad://auth?state=%UPPERSTATE%&token=ann"
                                           << "";
        // The whole value has to match; beginning with the right state is not enough.
        QTest::newRow("state with more") << "quellpad://auth?state=%STATE%x&token=ann"
                                         << "";
        QTest::newRow("no token") << "quellpad://auth?state=%STATE%"
                                  << "";
        QTest::newRow("empty token") << "quellpad://auth?state=%STATE%&token="
                                     << "";
        QTest::newRow("no query") << "quellpad://auth"
                                  << "";
        // Only what a bearer token may hold goes into the request header.
        QTest::newRow("every token character") << "quellpad://auth?state=%STATE%&token=Az09-._~%2B/%3D%3D"
                                               << "Az09-._~+/==";
        // %0D%0A decodes to a carriage return and line feed. Put into a header unchecked, the text
        // after it would become a header line of its own, "X-Injected: 1".
        QTest::newRow("line break in the token")
            << "quellpad://auth?state=%STATE%&token=ann%0D%0AX-Injected:%201"
            << "";
        // Worth its own row because "$" in a regular expression also matches just before a final
        // line feed.
        QTest::newRow("line feed alone") << "quellpad://auth?state=%STATE%&token=ann%0A"
                                         << "";
        QTest::newRow("space in the token") << "quellpad://auth?state=%STATE%&token=a%20b"
                                            << "";
        QTest::newRow("not ASCII") << "quellpad://auth?state=%STATE%&token=ann%C3%A9"
                                   << "";
        // Equals signs are accepted only at the end, after at least one other character:
        // "Az09-._~+/==" passes, while "a=b" here and "==" in the next row do not.
        QTest::newRow("equals sign inside") << "quellpad://auth?state=%STATE%&token=a%3Db"
                                            << "";
        QTest::newRow("only equals signs") << "quellpad://auth?state=%STATE%&token=%3D%3D"
                                           << "";
    }
    void callback()
    {
        QFETCH(QString, callback);
        QFETCH(QString, token);
        // Taken before the sign-in, so a rejected callback can be shown to have caused no request
        // at all. The browser session is a fake and sends none itself.
        const qsizetype requestsBefore = server.requests().size();
        const SignInResult result = signInWithCallback(*account, web, callback);
        QVERIFY(result.completed);
        if (token.isEmpty()) {
            QVERIFY(result.error);
            QCOMPARE(result.error->localizedDescription(), cancelledText);
            verifyNothingStored();
            // Rejected before any request: nothing of it reached the service.
            QCOMPARE(server.requests().size(), requestsBefore);
        } else {
            QVERIFY2(!result.error, qPrintable(describe(result.error)));
            // What is stored is the decoded token, so the row with "a%2Bb%2Fc" ends with "a+b/c"
            // in the keyring.
            QCOMPARE(store.items.at({service, key}), token.toUtf8());
            // Token and profile are both new, yet the change is reported once.
            QCOMPARE(changes, 1);
        }
    }

    // How the session itself ends: its errors reach the caller unchanged, so
    // the user's own cancel can be told from a failure.
    void sessionOutcome_data()
    {
        QTest::addColumn<int>("ending");          // 0 cancelSignIn, 1 error, 2 neither, 3 callback and error
        QTest::addColumn<QString>("description"); // empty: success
        QTest::addColumn<bool>("userCancel");
        QTest::addColumn<int>("kind");
        QTest::newRow("user cancels")
            << 0 << "The sign-in was cancelled in Quellpad." << true << int(AccountError::Kind::platform);
        QTest::newRow("session error")
            << 1 << "No web browser could be opened." << false << int(AccountError::Kind::platform);
        QTest::newRow("neither") << 2 << cancelledText << false << int(AccountError::Kind::cancelled);
        QTest::newRow("callback wins over error") << 3 << "" << false << 0;
    }
    void sessionOutcome()
    {
        QFETCH(int, ending);
        QFETCH(QString, description);
        auto result = beginSignIn(*account);
        QCOMPARE(web.live.size(), 1);
        FakeWebAuthentication::Session &session = *web.live.first();
        const platform::PlatformError failure{QString::fromLatin1(platform::webAuthenticationErrorDomain), 2,
                                              QStringLiteral("No web browser could be opened.")};
        switch (ending) {
        case 0:
            account->cancelSignIn();
            break;
        case 1:
            session.finish(std::nullopt, failure);
            break;
        case 2:
            session.finish(std::nullopt, std::nullopt);
            break;
        default:
            session.finish(QUrl(QStringLiteral("quellpad://auth?state=%1&token=ann").arg(stateOf(session))),
                           failure);
        }
        QVERIFY(waitFor(*result));
        if (description.isEmpty()) {
            QVERIFY(!result->error);
            QCOMPARE(changes, 1);
            return;
        }
        QVERIFY(result->error);
        QCOMPARE(result->error->localizedDescription(), description);
        QTEST(result->error->isUserCancel(), "userCancel");
        QTEST(int(result->error->kind()), "kind");
        if (ending == 0)
            QCOMPARE(result->error->platformError()->code, platform::webAuthenticationCanceledLogin);
        verifyNothingStored();
    }

    // With the platform's own browser session and nowhere for the browser's
    // answer to come back to, the sign-in fails at once with the reason, and the
    // stored sign-in stays as it was.
    void answerThatCannotComeBack()
    {
        signInBefore();
        const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::optional<QByteArray>());
        const auto browser = std::make_unique<platform::BrowserWebAuthentication>();
        Account real(store, *browser);
        real.onChange = [this] {
            ++changes;
        };
        auto result = beginSignIn(real);
        QVERIFY(waitFor(*result));
        QVERIFY(result->error);
        QVERIFY(!result->error->isUserCancel());
        QCOMPARE(result->error->platformError()->code, platform::webAuthenticationCallbackUnavailable);
        QVERIFY2(result->error->localizedDescription().contains(QStringLiteral("runtime folder")),
                 qPrintable(describe(result->error)));
        QCOMPARE(store.items.at({service, key}), QByteArray("ann"));
        QCOMPARE(real.email(), u"ann@example.com");
        QCOMPARE(changes, 0);
    }

    // Signing in again replaces everything on success and keeps everything
    // on failure, a failed keyring write included.
    void signInWhileSignedIn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("refusedAdds");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("success") << "normal"
                                 << "bo" << 0 << "";
        // "nobody" is not among the tokens given to the service at the start, so the profile
        // request is turned down.
        QTest::newRow("refused") << "normal"
                                 << "nobody" << 0 << "Couldn't load your account. Try again.";
        QTest::newRow("server error") << "status 500"
                                      << "bo" << 0 << "The Quellpad server answered 500.";
        // One refusal is enough to fail the sign-in, and a further write, such as one putting the
        // old token back, would still go through.
        QTest::newRow("keyring write fails") << "normal"
                                             << "bo" << 1 << keyringText;
    }
    void signInWhileSignedIn()
    {
        QFETCH(QString, mode);
        QFETCH(QString, token);
        QFETCH(QString, error);
        QFETCH(int, refusedAdds);
        signInBefore();
        // Set only after the earlier sign-in is in place. From here on the mode applies to the
        // profile request that the new sign-in makes.
        QVERIFY(server.control(QStringLiteral("profile"), mode));
        store.addsToRefuse = refusedAdds;

        const SignInResult result = signInWithToken(*account, web, token);
        QVERIFY(result.completed);
        QVERIFY(account->isSignedIn());
        if (error.isEmpty()) {
            QVERIFY2(!result.error, qPrintable(describe(result.error)));
            QCOMPARE(store.items.at({service, key}), QByteArray("bo"));
            QCOMPARE(account->email(), u"bo@example.com");
            // The service has no name for Bo. The name must be gone, since a leftover "Ann" would
            // stand beside Bo's email address.
            QVERIFY(!account->firstName());
            QCOMPARE(changes, 1);
        } else {
            QVERIFY(result.error);
            QCOMPARE(result.error->localizedDescription(), error);
            // Token, email and name are checked together: a mix of the old token and the new
            // profile would be as wrong as losing the sign-in.
            QCOMPARE(store.items.at({service, key}), QByteArray("ann"));
            QCOMPARE(account->email(), u"ann@example.com");
            QCOMPARE(account->firstName(), std::optional<QString>(QStringLiteral("Ann")));
            QCOMPARE(changes, 0);
        }
    }

    void keyringWriteFails()
    {
        // Far more refusals than one sign-in can use up, so no write gets through. The token is
        // good, so it is the keyring alone that fails the sign-in, and no profile may be left
        // behind without its token.
        store.addsToRefuse = 1000;
        const SignInResult result = signInWithToken(*account, web, QStringLiteral("ann"));
        QVERIFY(result.completed && result.error);
        QCOMPARE(result.error->localizedDescription(), keyringText);
        QVERIFY(!account->isSignedIn());
        verifyNothingStored();
    }

    // The token travels over HTTPS to any host, and over plain HTTP only to
    // this computer's loopback. Against any other address a sign-in ends at
    // once with the reason, before a page is opened that would hand a token
    // over; the address is shown without its password.
    void plainHttpOnlyToThisComputer_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("shown"); // empty: the page opens
        QTest::newRow("https") << "https://accounts.example.com"
                               << "";
        QTest::newRow("https, upper case, port and path") << "HTTPS://203.0.113.5:8443/base/"
                                                          << "";
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080"
                                   << "";
        QTest::newRow("elsewhere in 127/8") << "http://127.1.2.3/"
                                            << "";
        QTest::newRow("::1") << "http://[::1]:8080/"
                             << "";
        QTest::newRow("localhost") << "http://LocalHost:3000"
                                   << "";
        QTest::newRow("a host") << "http://accounts.example.com"
                                << "http://accounts.example.com";
        QTest::newRow("the local network") << "http://192.168.1.10:8080/base"
                                           << "http://192.168.1.10:8080/base";
        QTest::newRow("IPv6 off the loopback") << "http://[2001:db8::1]/"
                                               << "http://[2001:db8::1]/";
        QTest::newRow("a name that starts like localhost") << "http://localhost.example.com"
                                                           << "http://localhost.example.com";
        QTest::newRow("a name that starts like 127.0.0.1") << "http://127.0.0.1.example.com"
                                                           << "http://127.0.0.1.example.com";
        QTest::newRow("password in the address") << "http://ann:secret@accounts.example.com/?x=1#top"
                                                 << "http://accounts.example.com/";
        QTest::newRow("not HTTP") << "ftp://accounts.example.com"
                                  << "ftp://accounts.example.com";
        QTest::newRow("no scheme") << "staging/quellpad"
                                   << "staging/quellpad";
    }
    void plainHttpOnlyToThisComputer()
    {
        QFETCH(QString, setting);
        QFETCH(QString, shown);
        QSettings().setValue(QStringLiteral("Server"), setting);
        makeAccount();
        const int sessionsBefore = web.created;
        auto result = beginSignIn(*account);
        if (shown.isEmpty()) {
            QCOMPARE(web.created, sessionsBefore + 1);
            QVERIFY(web.live.last()->started);
            QVERIFY(!result->completed);
            return;
        }
        QVERIFY(waitFor(*result));
        QCOMPARE(web.created, sessionsBefore);
        QCOMPARE(
            describe(result->error),
            QStringLiteral("The Quellpad server address “%1” isn't secure: your sign-in is only sent over "
                           "HTTPS, or over HTTP to this computer.")
                .arg(shown));
    }

    // Neither a stored token's refresh nor a sign-in sends anything to a
    // plain address off the loopback: a socket listening on this computer's
    // own network address, which the token would reach as any other host's,
    // sees no connection, and what is stored stays.
    void nothingReachesAPlainAddressOffTheLoopback()
    {
        QHostAddress external;
        for (const QHostAddress &address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                external = address;
        if (external.isNull())
            QSKIP("This computer has no network address besides the loopback.");
        QTcpServer listener;
        QVERIFY(listener.listen(external));
        {
            // Reachable: whatever were sent there would arrive.
            QTcpSocket probe;
            probe.connectToHost(external, listener.serverPort());
            QVERIFY(probe.waitForConnected(10000));
            QVERIFY(listener.waitForNewConnection(10000));
            delete listener.nextPendingConnection();
        }
        QSettings().setValue(
            QStringLiteral("Server"),
            QStringLiteral("http://%1:%2/").arg(external.toString()).arg(listener.serverPort()));
        makeAccount();
        store.items[{service, external.toString()}] = "ann";
        account->remember({QStringLiteral("ann@example.com"), QStringLiteral("Ann")});
        QVERIFY(account->isSignedIn());

        bool refreshed = false;
        account->refresh([&] { refreshed = true; });
        QTRY_VERIFY(refreshed || listener.hasPendingConnections());
        QVERIFY(!listener.hasPendingConnections());
        auto result = beginSignIn(*account);
        QVERIFY(waitFor(*result));
        QVERIFY(result->error);
        QVERIFY(!listener.hasPendingConnections());
        QCOMPARE(store.items.at({service, external.toString()}), QByteArray("ann"));
        QCOMPARE(account->email(), u"ann@example.com");
        QCOMPARE(changes, 0);
    }

    // The address works against the service's own page, and what the page
    // redirects to is understood.
    void throughTheServicePage_data()
    {
        // The callback mode tells the service what to put into its redirect; the account doesn't
        // know of it. The failing rows repeat cases from callback_data() with addresses built by
        // the service.
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("callbackMode");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("google") << int(Account::Route::google) << "normal" << true;
        QTest::newRow("signup") << int(Account::Route::signup) << "normal" << true;
        QTest::newRow("login with further items") << int(Account::Route::login) << "extra-items" << true;
        QTest::newRow("wrong state") << int(Account::Route::login) << "wrong-state" << false;
        QTest::newRow("no state") << int(Account::Route::login) << "no-state" << false;
        QTest::newRow("no token") << int(Account::Route::login) << "no-token" << false;
        QTest::newRow("empty token") << int(Account::Route::login) << "empty-token" << false;
    }
    void throughTheServicePage()
    {
        QFETCH(int, route);
        QFETCH(QString, callbackMode);
        QFETCH(bool, succeeds);
        QVERIFY(server.control(QStringLiteral("callback"), callbackMode));
        auto result = beginSignIn(*account, Account::Route(Account::Route::Value(route)));
        QCOMPARE(web.live.size(), 1);
        // Ties the real page to the fake session: the address that the account built is fetched
        // over HTTP, and the redirect is then handed to the session as its result.
        const QUrl callback = followSignInPage(web.live.first()->url);
        QCOMPARE(callback.scheme(), u"quellpad");
        web.live.first()->finish(callback, std::nullopt);
        QVERIFY(waitFor(*result));
        if (succeeds) {
            QVERIFY2(!result->error, qPrintable(describe(result->error)));
            QVERIFY(account->isSignedIn());
            // Eve is approved whichever route was taken. The test doesn't know the token that the
            // page issued, so it checks the profile loaded with it instead of the stored bytes.
            QCOMPARE(account->email(), u"eve@example.com");
            QCOMPARE(account->firstName(), std::optional<QString>(QStringLiteral("Eve")));
            QCOMPARE(changes, 1);
        } else {
            QVERIFY(result->error);
            QCOMPARE(result->error->localizedDescription(), cancelledText);
            verifyNothingStored();
        }
    }
};

// address() creates a QWidget, which needs a QApplication; this macro makes one when the test is
// built with Qt Widgets. The moc include below is needed because the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_MAIN(SignInTest)
#include "tst_signin.moc"
