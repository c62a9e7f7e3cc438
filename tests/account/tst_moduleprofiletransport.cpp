// The program's profile transport where its network module cannot be found:
// every request ends, from the event loop, with an error that says so, and
// a transport destroyed first reports nothing.

#include "main/account/ProfileTransport.h"

#include <QTest>

class TestModuleProfileTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutTheModuleEachRequestEndsWithTheReason()
    {
        std::unique_ptr<ProfileTransport> transport = makeProfileTransport();
        QVERIFY(transport);
        QStringList reasons;
        int calls = 0;
        const auto record = [&](ProfileRequest::Outcome outcome) {
            ++calls;
            if (const auto *error = std::get_if<AccountError>(&outcome))
                reasons.append(error->localizedDescription());
        };
        transport->send(QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("token"), {}, record);
        transport->send(QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("token"), {}, record);
        // Not while sending: the caller is still on the stack.
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 2);
        const QString expected =
            QStringLiteral("Quellpad could not load its network module: it is not installed.");
        QCOMPARE(reasons, QStringList({expected, expected}));

        // Gone before the event loop came to it: no report.
        int late = 0;
        auto another = makeProfileTransport();
        another->send(QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("token"), {},
                      [&late](ProfileRequest::Outcome) { ++late; });
        another.reset();
        QTest::qWait(50);
        QCOMPARE(late, 0);
    }
};

QTEST_GUILESS_MAIN(TestModuleProfileTransport)
#include "tst_moduleprofiletransport.moc"
