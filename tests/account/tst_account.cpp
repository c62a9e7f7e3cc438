// The account model: which service it talks to, what it stores under which
// key, and signing out. The secret store is an in-memory one; the settings
// are real, in the test's private XDG_CONFIG_HOME.

#include "main/ApplicationIdentity.h"
#include "main/account/Account.h"
#include "support/FakeWebAuthentication.h"
#include "support/MemorySecretStore.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>
#include <QTest>

namespace {

const QString service = QStringLiteral(QUELLPAD_APP_ID);

// An invalid QVariant removes the entry, while a valid one is written even when it holds an empty
// string. The rows "none" and "empty" rely on that difference.
void setServer(const QVariant &server)
{
    // QSettings objects for the same location share their values within a process, so an Account
    // sees this write without an explicit sync.
    QSettings settings;
    if (server.isValid())
        settings.setValue(QStringLiteral("Server"), server);
    else
        settings.remove(QStringLiteral("Server"));
}

} // namespace

class AccountTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Has to come before the first QSettings(), since a default-constructed one finds its file
    // through the application's names.
    void initTestCase() { setApplicationIdentity(); }
    // Qt Test calls this before every data row as well as every plain test, so no row sees what an
    // earlier one stored.
    void init() { QSettings().clear(); }

    // The setting column is a QVariant rather than a string so that a row can stand for no entry
    // at all.
    void server_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QUrl>("server");
        QTest::addColumn<QString>("serverKey");
        QTest::addColumn<QUrl>("accountPage");

        // The expected result when the setting is missing, empty or not a valid URL. The bad value
        // is then dropped whole, so the server, its key and the account page all come from the
        // fallback.
        const QUrl fallback(QStringLiteral("https://www.quellpad.com"));
        const QUrl fallbackPage(QStringLiteral("https://www.quellpad.com/account"));
        QTest::newRow("none") << QVariant() << fallback << "www.quellpad.com" << fallbackPage;
        QTest::newRow("host with path") << QVariant(QStringLiteral("http://127.0.0.1:8080/base"))
                                        << QUrl(QStringLiteral("http://127.0.0.1:8080/base")) << "127.0.0.1"
                                        << QUrl(QStringLiteral("http://127.0.0.1:8080/base/account"));
        // The server URL keeps its trailing slash, yet the page gets just one: "/base/" and
        // "/base" both lead to "/base/account".
        QTest::newRow("path with trailing slash")
            << QVariant(QStringLiteral("http://127.0.0.1:8080/base/"))
            << QUrl(QStringLiteral("http://127.0.0.1:8080/base/")) << "127.0.0.1"
            << QUrl(QStringLiteral("http://127.0.0.1:8080/base/account"));
        QTest::newRow("root with slash") << QVariant(QStringLiteral("https://example.org/"))
                                         << QUrl(QStringLiteral("https://example.org/")) << "example.org"
                                         << QUrl(QStringLiteral("https://example.org/account"));
        // A URL without a host is still accepted. Its key is then the fixed word "server", so all
        // such settings share one key.
        QTest::newRow("no host") << QVariant(QStringLiteral("file:///srv/quellpad"))
                                 << QUrl(QStringLiteral("file:///srv/quellpad")) << "server"
                                 << QUrl(QStringLiteral("file:///srv/quellpad/account"));
        QTest::newRow("relative, taken unchanged")
            << QVariant(QStringLiteral("staging/quellpad")) << QUrl(QStringLiteral("staging/quellpad"))
            << "server" << QUrl(QStringLiteral("staging/quellpad/account"));
        // A valid QVariant around an empty string: the entry exists in the settings but counts as
        // if it did not.
        QTest::newRow("empty") << QVariant(QString()) << fallback << "www.quellpad.com" << fallbackPage;
        // QUrl rejects a host with a space, and the unclosed bracket in the next row, so both end
        // at the fallback. The relative row above parses, and is therefore kept.
        QTest::newRow("space in host") << QVariant(QStringLiteral("https://quell pad.com")) << fallback
                                       << "www.quellpad.com" << fallbackPage;
        QTest::newRow("unclosed IPv6 host")
            << QVariant(QStringLiteral("http://[::1")) << fallback << "www.quellpad.com" << fallbackPage;
    }
    // The setting is written before the account is built. QTEST compares each value with the
    // column of the given name in the current row.
    void server()
    {
        QFETCH(QVariant, setting);
        setServer(setting);
        MemorySecretStore store;
        FakeWebAuthentication web;
        const Account account(store, web);
        QTEST(account.server(), "server");
        QTEST(account.serverKey(), "serverKey");
        QTEST(account.accountPage(), "accountPage");
    }

    // Token and profile of one server stay out of sight of another, and come
    // back when the setting points at the first one again.
    void storageFiledUnderServerKey_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("firstKey");
        QTest::newRow("host") << "https://one.example"
                              << "one.example";
        // Without a host the items go under "server", and must be kept apart from those of
        // two.example just the same.
        QTest::newRow("no host") << "file:///srv/quellpad"
                                 << "server";
    }
    // Goes from the first server to a second and back, with a new Account each time, so whatever
    // is found at the end came from the stores and not from a living object.
    void storageFiledUnderServerKey()
    {
        QFETCH(QString, first);
        QFETCH(QString, firstKey);
        MemorySecretStore store;
        FakeWebAuthentication web;

        setServer(first);
        {
            Account account(store, web);
            // The token is planted directly because remember files only the profile. That
            // isSignedIn then holds shows the account looks under exactly this service and key.
            store.items[{service, firstKey}] = "token-one";
            account.remember({QStringLiteral("one@example.com"), QStringLiteral("One")});
            QVERIFY(account.isSignedIn());
        }
        // Reads the raw entries to pin down their names, for example "Email:one.example" in the
        // first row.
        QCOMPARE(QSettings().value(QStringLiteral("Email:") + firstKey).toString(), u"one@example.com");
        QCOMPARE(QSettings().value(QStringLiteral("Name:") + firstKey).toString(), u"One");

        setServer(QStringLiteral("https://two.example"));
        {
            Account account(store, web);
            QVERIFY(!account.isSignedIn());
            QVERIFY(account.email().isNull());
            QVERIFY(!account.firstName());
            // Signing out here, where nothing is stored, must not touch what belongs to the first
            // server.
            account.signOut();
        }
        QCOMPARE(store.items.size(), size_t(1));

        setServer(first);
        Account account(store, web);
        QVERIFY(account.isSignedIn());
        QCOMPARE(account.email(), u"one@example.com");
        QCOMPARE(account.firstName(), std::optional<QString>(QStringLiteral("One")));
    }

    // firstName is what gets remembered and shownFirstName what the account gives back; they
    // differ only for an empty name.
    void profile_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<std::optional<QString>>("firstName");
        QTest::addColumn<std::optional<QString>>("shownFirstName");

        QTest::newRow("with first name") << "ann@example.com" << std::optional<QString>(QStringLiteral("Ann"))
                                         << std::optional<QString>(QStringLiteral("Ann"));
        QTest::newRow("without first name")
            << "bo@example.com" << std::optional<QString>() << std::optional<QString>();
        // An empty name is filed but read back as no name, just like an absent one.
        QTest::newRow("empty first name")
            << "cy@example.com" << std::optional<QString>(QString(QLatin1String("")))
            << std::optional<QString>();
        // An empty address is still an address: email() must come back empty but not null, since
        // null means that no profile is stored.
        QTest::newRow("empty e-mail") << "" << std::optional<QString>(QStringLiteral("Di"))
                                      << std::optional<QString>(QStringLiteral("Di"));
    }
    void profile()
    {
        QFETCH(QString, email);
        QFETCH(std::optional<QString>, firstName);
        MemorySecretStore store;
        FakeWebAuthentication web;
        Account account(store, web);
        QVERIFY(account.email().isNull());
        QVERIFY(!account.firstName());

        int changes = 0;
        account.onChange = [&] {
            ++changes;
        };
        // Remembered first so that the second call has something to replace. In the row without a
        // first name, "Earlier" must not show through.
        account.remember({QStringLiteral("earlier@example.com"), QStringLiteral("Earlier")});
        account.remember({email, firstName});

        QCOMPARE(account.email(), email);
        // Needed beside the comparison above, because QString treats null and empty as equal.
        QVERIFY(!account.email().isNull());
        QTEST(account.firstName(), "shownFirstName");
        // Without a first name the entry holds the empty text rather than vanishing.
        const QVariant storedName = QSettings().value(QStringLiteral("Name:www.quellpad.com"));
        QVERIFY(storedName.isValid());
        QCOMPARE(storedName.toString(), firstName.value_or(QString()));
        // remember tells nobody, even after two calls; a caller that wants a notice has to see to
        // it itself.
        QCOMPARE(changes, 0);
        // A profile alone is no sign-in.
        QVERIFY(!account.isSignedIn());
    }

    // The store is asked every time: whatever happens to the item outside
    // the account shows at once.
    void signedInFollowsTheStore()
    {
        MemorySecretStore store;
        FakeWebAuthentication web;
        Account account(store, web);
        QVERIFY(!account.isSignedIn());
        // An empty token still counts as signed in: what matters is that the item exists and can
        // be read as text.
        store.items[{service, QStringLiteral("www.quellpad.com")}] = "";
        QVERIFY(account.isSignedIn());
        // The token and the profile are stored separately, so a token alone brings no address.
        QVERIFY(account.email().isNull());
        // The bytes ff and fe never occur in UTF-8, so this item cannot be read as text and counts
        // as no sign-in.
        store.items[{service, QStringLiteral("www.quellpad.com")}] = "\xff\xfe not text";
        QVERIFY(!account.isSignedIn());
        store.items.clear();
        QVERIFY(!account.isSignedIn());
    }

    // Signing out with nothing stored has to behave the same, including its one change notice.
    void signOut_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void signOut()
    {
        QFETCH(bool, signedIn);
        MemorySecretStore store;
        FakeWebAuthentication web;
        // Another server's sign-in, which must survive.
        store.items[{service, QStringLiteral("other.example")}] = "other-token";
        QSettings().setValue(QStringLiteral("Email:other.example"), QStringLiteral("other@example.com"));

        Account account(store, web);
        if (signedIn) {
            store.items[{service, QStringLiteral("www.quellpad.com")}] = "token";
            account.remember({QStringLiteral("ann@example.com"), QStringLiteral("Ann")});
        }
        int changes = 0;
        // A failing QVERIFY in here leaves only the lambda; the test is marked as failed but runs
        // on.
        account.onChange = [&] {
            ++changes;
            // Told after the stores have changed.
            QVERIFY(!account.isSignedIn());
            QVERIFY(account.email().isNull());
        };
        account.signOut();

        QCOMPARE(changes, 1);
        QVERIFY(!account.isSignedIn());
        QVERIFY(account.email().isNull());
        QVERIFY(!account.firstName());
        // The entries must be gone, not blank. This differs from remembering a profile without a
        // first name, which leaves an empty "Name:" entry.
        QSettings settings;
        QVERIFY(!settings.contains(QStringLiteral("Email:www.quellpad.com")));
        QVERIFY(!settings.contains(QStringLiteral("Name:www.quellpad.com")));
        // One item is left, and its value shows that it is the other server's.
        QCOMPARE(store.items.size(), size_t(1));
        QCOMPARE(store.items.begin()->second, QByteArray("other-token"));
        QCOMPARE(settings.value(QStringLiteral("Email:other.example")).toString(), u"other@example.com");
    }

    // Matching is exact: neither case nor surrounding spaces are forgiven. The mark -1 works as
    // long as no route converts to a negative number.
    void routeFromRaw_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("route"); // -1: no route
        QTest::newRow("google") << "google" << int(Account::Route::google);
        QTest::newRow("signup") << "signup" << int(Account::Route::signup);
        QTest::newRow("login") << "login" << int(Account::Route::login);
        QTest::newRow("other case") << "Login" << -1;
        QTest::newRow("padded") << " signup" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("other word") << "apple" << -1;
    }
    void routeFromRaw()
    {
        QFETCH(QString, raw);
        QFETCH(int, route);
        const std::optional<Account::Route> parsed = Account::Route::fromRaw(raw);
        QCOMPARE(parsed.has_value(), route >= 0);
        if (parsed) {
            QCOMPARE(int(*parsed), route);
            // The text has to survive the round trip, so a parsed route can be written out again
            // and read back.
            QCOMPARE(parsed->rawValue(), raw);
        }
    }
    void routesHashByRawValue()
    {
        // Four entries go in, but the parsed google must hash and compare equal to the constant,
        // which leaves three.
        const QSet<Account::Route> routes{Account::Route::google, Account::Route::signup,
                                          Account::Route::login, *Account::Route::fromRaw(u"google")};
        QCOMPARE(routes.size(), 3);
        QVERIFY(routes.contains(Account::Route::signup));
    }

    // The which column picks the case in errors(). Numbers from 2 up are platform errors, and a
    // check there relies on that order, so a new row of another kind must not simply be added at
    // the end.
    void errors_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("userCancel");

        QTest::newRow("message") << 0 << "Couldn't load your account. Try again." << false;
        // The account's own cancelled error is not a user cancel; only the browser session's
        // cancel code in its own domain is, as in the next row.
        QTest::newRow("cancelled") << 1 << "Sign-in was cancelled." << false;
        QTest::newRow("session cancel") << 2 << "Cancelled by you." << true;
        QTest::newRow("other session error") << 3 << "The browser could not be opened." << false;
        // The domain counts as well as the code.
        QTest::newRow("code 1 of another domain") << 4 << "Operation not permitted" << false;
    }
    void errors()
    {
        QFETCH(int, which);
        QFETCH(QString, description);
        const QString domain = QString::fromLatin1(platform::webAuthenticationErrorDomain);
        // The lambda is called on the spot, so that error can be const although each case builds
        // it in a different way.
        const AccountError error = [&] {
            switch (which) {
            case 0:
                return AccountError::message(description);
            case 1:
                return AccountError::cancelled();
            case 2:
                return AccountError::platform(
                    {domain, platform::webAuthenticationCanceledLogin, description});
            case 3:
                return AccountError::platform({domain, 3, description});
            default:
                return AccountError::platform({QStringLiteral("org.freedesktop.DBus.Error"), 1, description});
            }
        }();
        QCOMPARE(error.localizedDescription(), description);
        QTEST(error.isUserCancel(), "userCancel");
        // Platform errors travel unchanged.
        QCOMPARE(error.platformError().has_value(), which >= 2);
        if (error.platformError())
            QCOMPARE(error.platformError()->description, description);
    }
};

// Supplies main with the application object and runs the slots. The .moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(AccountTest)
#include "tst_account.moc"
