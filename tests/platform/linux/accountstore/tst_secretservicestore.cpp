// The Secret Service store and the token operations on top of it, against a
// real gnome-keyring on the test's private session bus, its login keyring
// unlocked with a known password. secret-tool, which knows nothing of our
// code, serves as the witness of what the keyring holds.

#include "main/account/Keychain.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "support/KeyringDaemon.h"
#include "support/MappedLibraries.h"

#include <QFile>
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

QString workDir()
{
    return qEnvironmentVariable("QUELLPAD_TEST_WORKDIR");
}

// A shell script in the test's folder, standing in for the helper.
QString writeScript(const char *name, const QByteArray &body, bool executable)
{
    QFile file(workDir() + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n" + body + '\n');
    file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                   : QFile::ReadOwner | QFile::WriteOwner);
    return file.fileName();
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

    // libsecret and the GIO under it stay in the helper: the program never
    // maps them, before or after the keyring's answers. First of the tests,
    // so that nothing else has touched the store yet.
    void libsecretStaysInTheHelper()
    {
        QVERIFY(!store.copyMatching(service, QStringLiteral("nobody@example.com")));
        QVERIFY(store.add(service, QStringLiteral("first@example.com"), "token"));
        QCOMPARE(lookUp(QStringLiteral("first@example.com")), QByteArray("token"));
        QCOMPARE(store.copyMatching(service, QStringLiteral("first@example.com")),
                 std::optional<QByteArray>("token"));
        QVERIFY(store.remove(service, QStringLiteral("first@example.com")));
        QVERIFY(!isMapped("libsecret-1.so"));
        QVERIFY(!isMapped("libgio-2.0.so"));
    }

    // A helper that cannot run or fails, whatever it prints, finds nothing
    // and stores nothing; the keyring itself is not touched.
    void helperThatFailsAnswersNothing_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("executable");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("not executable") << QByteArray("exit 0") << false;
        QTest::newRow("killed") << QByteArray("kill -KILL $$") << true;
        QTest::newRow("prints, then fails") << QByteArray("printf token; exit 2") << true;
        QTest::newRow("unknown status") << QByteArray("printf token; exit 7") << true;
    }
    void helperThatFailsAnswersNothing()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, executable);
        const QString account = QStringLiteral("failing-helper.example");
        QVERIFY(store.add(service, account, "kept"));
        const QString helper = script.isNull() ? QStringLiteral("/nonexistent/quellpad-keyring")
                                               : writeScript("failing-helper", script, executable);
        platform::SecretServiceStore failing(helper);
        QVERIFY(!failing.copyMatching(service, account));
        QVERIFY(!failing.add(service, account, "other"));
        QVERIFY(!failing.remove(service, account));
        QCOMPARE(lookUp(account), QByteArray("kept"));
    }

    // The token, read or stored, never appears in the helper's arguments,
    // where any process could read it.
    void tokenNeverInTheArguments()
    {
        const QString account = QStringLiteral("arguments.example");
        QVERIFY(store.add(service, account, "token-on-stdin"));
        const QString log = workDir() + QStringLiteral("/helper-arguments");
        const QByteArray recording = "printf '%s\\n' \"$@\" >>'" + QFile::encodeName(log) + "'\nexec '" +
                                     QUELLPAD_KEYRING_BUILD_PATH + "' \"$@\"";
        platform::SecretServiceStore recorded(writeScript("recording-helper", recording, true));
        QCOMPARE(recorded.copyMatching(service, account), std::optional<QByteArray>("token-on-stdin"));
        QVERIFY(recorded.add(service, account, "second-token"));
        QFile arguments(log);
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        const QByteArray seen = arguments.readAll();
        QVERIFY2(seen.startsWith("lookup\n"), seen.constData());
        QVERIFY2(seen.contains("\nstore\n"), seen.constData());
        QVERIFY2(!seen.contains("token"), seen.constData());
        QCOMPARE(lookUp(account), QByteArray("second-token"));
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
};

QTEST_GUILESS_MAIN(SecretServiceStoreTest)
#include "tst_secretservicestore.moc"
