// The Secret Service store and the token operations on top of it, against a
// real gnome-keyring on the test's private session bus, its login keyring
// unlocked with a known password. secret-tool, which knows nothing of our
// code, serves as the witness of what the keyring holds.

#include "main/account/Keychain.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "support/KeyringDaemon.h"

#include <QProcess>
#include <QTest>

namespace {

const QString service = QStringLiteral(QUELLPAD_APP_ID);

// secret-tool's output for the given arguments, or a null array when it failed.
QByteArray secretTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QByteArray out = tool.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// Stores secret under account as another client would, with the schema's
// name that libsecret looks for.
bool secretToolStore(const QString &account, const QByteArray &secret)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=stored by secret-tool"),
                QStringLiteral("xdg:schema"), service, QStringLiteral("service"), service,
                QStringLiteral("account"), account});
    if (!tool.waitForStarted(20000))
        return false;
    tool.write(secret);
    tool.closeWriteChannel();
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QByteArray lookUp(const QString &account)
{
    return secretTool(
        {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account});
}

// The items with our attributes, as secret-tool lists them.
QList<QByteArray> itemsOf(const QString &account)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), service,
                QStringLiteral("account"), account});
    tool.waitForFinished(20000);
    QList<QByteArray> items;
    for (const QByteArray &line : tool.readAll().split('\n'))
        if (line.startsWith('['))
            items.append(QByteArray());
        else if (!items.isEmpty())
            items.last() += line + '\n';
    return items;
}

} // namespace

class SecretServiceStoreTest : public QObject {
    Q_OBJECT

private:
    KeyringDaemon keyring;
    platform::SecretServiceStore store;

private Q_SLOTS:
    void initTestCase() { QVERIFY(keyring.start()); }
    void cleanupTestCase() { keyring.stop(); }

    // A Secret Service that owns its name on the bus and never answers: the
    // daemon, stopped before this process has ever spoken to it, so the very
    // first call (libsecret's opening of the service) is the one left
    // waiting. Each call comes back once its bound has passed, as no item,
    // not stored and not removed; once the daemon runs again, the store
    // reads the item that was there all along. First of the tests, so that
    // nothing has reached the service from here before.
    void unansweredServiceReadsAsFailure()
    {
        const QString account = QStringLiteral("unanswered.example");
        QVERIFY(secretToolStore(account, "stored-before"));
        platform::SecretServiceStore hurried(std::chrono::milliseconds(500));
        QVERIFY(keyring.pause());
        QVERIFY(!hurried.copyMatching(service, account));
        QVERIFY(!hurried.add(service, account, "while-hung"));
        QVERIFY(!hurried.remove(service, account));
        QVERIFY(!Keychain::read(hurried, account));
        QVERIFY(keyring.resume());
        QCOMPARE(hurried.copyMatching(service, account), std::optional<QByteArray>("stored-before"));
        QCOMPARE(store.copyMatching(service, account), std::optional<QByteArray>("stored-before"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("token");
        QTest::newRow("ASCII") << "www.quellpad.com"
                               << "h7Qy2-_base64url-token";
        QTest::newRow("beyond ASCII") << "umlaut.example" << QStringLiteral("tök€n-ñ-\U0001F511-日本");
        QTest::newRow("spaces and line breaks") << "lines.example"
                                                << "line one\nline two \t";
        QTest::newRow("long") << "long.example" << QString(8192, QLatin1Char('x'));
        QTest::newRow("empty") << "empty.example"
                               << "";
        QTest::newRow("no host") << "server"
                                 << "token-for-server";
    }
    void roundTrip()
    {
        QFETCH(QString, account);
        QFETCH(QString, token);
        QVERIFY(!Keychain::read(store, account));
        QVERIFY(Keychain::save(store, token, account));
        QCOMPARE(Keychain::read(store, account), std::optional<QString>(token));
        QCOMPARE(lookUp(account), token.toUtf8());
        const QList<QByteArray> items = itemsOf(account);
        QCOMPARE(items.size(), 1);
        QVERIFY2(items.first().contains("label = Quellpad sign-in (" + account.toUtf8() + ")"),
                 items.first());
    }

    void saveTwiceLeavesOneItem()
    {
        const QString account = QStringLiteral("twice.example");
        QVERIFY(Keychain::save(store, QStringLiteral("first"), account));
        QVERIFY(Keychain::save(store, QStringLiteral("second"), account));
        const QList<QByteArray> items = itemsOf(account);
        QCOMPARE(items.size(), 1);
        QVERIFY2(items.first().contains("secret = second\n"), items.first());
        QCOMPARE(Keychain::read(store, account), std::optional<QString>(QStringLiteral("second")));
    }

    void remove()
    {
        const QString account = QStringLiteral("removed.example");
        // Nothing to remove is no failure: the store answered.
        QVERIFY(store.remove(service, account));
        QVERIFY(Keychain::save(store, QStringLiteral("short-lived"), account));
        const Keychain::Query item = Keychain::query(account);
        QVERIFY(store.remove(item.service, item.account));
        QVERIFY(!Keychain::read(store, account));
        QVERIFY(!store.copyMatching(service, account));
        QCOMPARE(itemsOf(account).size(), 0);
    }

    void serverKeysAreIndependent()
    {
        const QString one = QStringLiteral("one.example");
        const QString two = QStringLiteral("two.example");
        QVERIFY(Keychain::save(store, QStringLiteral("token-one"), one));
        QVERIFY(Keychain::save(store, QStringLiteral("token-two"), two));
        QVERIFY(Keychain::save(store, QStringLiteral("token-one-again"), one));
        QCOMPARE(Keychain::read(store, two), std::optional<QString>(QStringLiteral("token-two")));
        QVERIFY(store.remove(service, one));
        QVERIFY(!Keychain::read(store, one));
        QCOMPARE(Keychain::read(store, two), std::optional<QString>(QStringLiteral("token-two")));
        // Another application's item with the same account is not ours.
        QVERIFY(store.add(QStringLiteral("org.example.Other"), two, "theirs"));
        QCOMPARE(Keychain::read(store, two), std::optional<QString>(QStringLiteral("token-two")));
    }

    // The store keeps bytes as they are; only the token reading insists on UTF-8.
    void bytesThatAreNoText()
    {
        const QString account = QStringLiteral("binary.example");
        const QByteArray bytes("ok\xff\xfe\x00tail", 9);
        QVERIFY(store.add(service, account, bytes));
        QCOMPARE(store.copyMatching(service, account), std::optional<QByteArray>(bytes));
        QVERIFY(!Keychain::read(store, account));
    }

    // The keyring daemon restarted while the program runs (it crashed, or
    // the session started it again): the items on disk are read and written
    // as before, not refused until the program is restarted. Last, as it
    // replaces the daemon the other tests talk to.
    void restartedKeyringIsReached()
    {
        const QString account = QStringLiteral("restart.example");
        QVERIFY(store.add(service, account, "before-restart"));
        keyring.stop();
        QVERIFY(keyring.start());
        QCOMPARE(store.copyMatching(service, account), std::optional<QByteArray>("before-restart"));
        QVERIFY(store.add(service, account, "after-restart"));
        QCOMPARE(lookUp(account), QByteArray("after-restart"));
    }
};

QTEST_GUILESS_MAIN(SecretServiceStoreTest)
#include "tst_secretservicestore.moc"
