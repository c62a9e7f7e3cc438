// Sign-in as a user's desktop runs it, with nothing faked: the account opens
// the sign-in page in the default browser through xdg-open (a stand-in
// browser that loads the page and follows its redirect with xdg-open), the
// quellpad:// redirect starts the real quellpad program through its desktop
// file, which hands the address to this process (the running instance); the
// token is proven against the stand-in account service over loopback and
// kept in a real gnome-keyring on the test's private session bus.

#include "main/account/Account.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "platform/linux/web/BrowserWebAuthentication.h"
#include "support/AccountServices.h"
#include "support/ChildProcess.h"
#include "support/StandInDesktop.h"

#include <QCoreApplication>
#include <QTest>

namespace {

struct Outcome {
    int calls = 0;
    std::optional<AccountError> error;
};

} // namespace

class SignInEndToEndTest : public QObject {
    Q_OBJECT

private:
    AccountServices accounts;
    // Runs one sign-in to its end and reports how it ended.
    Outcome signIn(Account &account, Account::Route route)
    {
        auto outcome = std::make_shared<Outcome>();
        account.signIn(
            route, nullptr,
            [outcome](std::optional<AccountError> error) {
                ++outcome->calls;
                outcome->error = std::move(error);
            });
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 30000);
        }();
        return *outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The stand-in service approves whoever opens its sign-in page.
        const QString started =
            accounts.start({QStringLiteral("--auto-approve"), QStringLiteral("ann@example.com:Ann")});
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // The stand-in browser for http, the real program for quellpad://.
        const QString problem = registerStandInDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void signInThroughTheBrowserAndBack()
    {
        platform::SecretServiceStore secrets;
        platform::BrowserWebAuthentication web;
        Account account(secrets, web);
        int changes = 0;
        account.onChange = [&changes] {
            ++changes;
        };
        QVERIFY(!account.isSignedIn());

        const Outcome first = signIn(account, Account::Route::login);
        QVERIFY2(!first.error, qPrintable(first.error ? first.error->localizedDescription() : QString()));
        QCOMPARE(changes, 1);
        QVERIFY(account.isSignedIn());
        QCOMPARE(account.email(), QStringLiteral("ann@example.com"));
        QCOMPARE(account.firstName(), std::optional<QString>(QStringLiteral("Ann")));
        const QString firstToken = runTool(QStringLiteral("secret-tool"),
                                           {"lookup", "service", QUELLPAD_APP_ID, "account", "127.0.0.1"});
        QVERIFY(!firstToken.isEmpty() && !firstToken.startsWith(u'<'));

        // Failures on the way back keep the sign-in that was there.
        QVERIFY(accounts.service().control(QStringLiteral("callback"), QStringLiteral("wrong-state")));
        Outcome failed = signIn(account, Account::Route::signup);
        QVERIFY(failed.error);
        QCOMPARE(failed.error->localizedDescription(), QStringLiteral("Sign-in was cancelled."));
        QVERIFY(accounts.service().control(QStringLiteral("callback"), QStringLiteral("normal")));
        QVERIFY(accounts.service().control(QStringLiteral("profile"), QStringLiteral("status 500")));
        failed = signIn(account, Account::Route::google);
        QVERIFY(failed.error);
        QCOMPARE(failed.error->localizedDescription(), QStringLiteral("The Quellpad server answered 500."));
        QVERIFY(accounts.service().control(QStringLiteral("profile"), QStringLiteral("normal")));
        QCOMPARE(changes, 1);
        QVERIFY(account.isSignedIn());
        QCOMPARE(runTool(QStringLiteral("secret-tool"),
                         {"lookup", "service", QUELLPAD_APP_ID, "account", "127.0.0.1"}),
                 firstToken);

        // A second sign-in that works replaces the token.
        const Outcome second = signIn(account, Account::Route::google);
        QVERIFY(!second.error);
        QCOMPARE(changes, 2);
        const QString secondToken = runTool(QStringLiteral("secret-tool"),
                                            {"lookup", "service", QUELLPAD_APP_ID, "account", "127.0.0.1"});
        QVERIFY(!secondToken.isEmpty() && secondToken != firstToken);
    }
};

QTEST_MAIN(SignInEndToEndTest)
#include "tst_signin_e2e.moc"
