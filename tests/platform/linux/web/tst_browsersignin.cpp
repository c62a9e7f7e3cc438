// The whole sign-in transport as a user's desktop runs it: the session opens
// the sign-in address with xdg-open, which starts the default browser (a
// stand-in that loads the page with curl and follows its redirect with
// xdg-open); the quellpad:// redirect starts the registered handler (the
// hand-off probe, in place of a second Quellpad) through the desktop file,
// and the handler passes the URL to this process, the running instance.

#include "SessionOutcome.h"
#include "StandInBrowser.h"
#include "platform/linux/web/BrowserWebAuthentication.h"
#include "support/ChildProcess.h"
#include "support/StandInService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

class TestBrowserSignIn : public QObject {
    Q_OBJECT

private:
    StandInService service_;
    QString browserLog_;

private Q_SLOTS:
    void initTestCase()
    {
        leaveTheDesktopEnvironment();
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));

        const QString source = qEnvironmentVariable("QUELLPAD_SOURCE_DIR");
        const QString binary = qEnvironmentVariable("QUELLPAD_BINARY_DIR");
        const QString applications = applicationsFolder();
        QVERIFY(QDir().mkpath(applications));
        QVERIFY(writeFile(applications + "/standin-browser.desktop", standInBrowserEntry()));

        // Quellpad's own desktop file, with the probe as the program.
        QFile templateFile(source + "/resources/" QUELLPAD_APP_ID ".desktop.in");
        QVERIFY(templateFile.open(QIODevice::ReadOnly));
        QByteArray desktop = templateFile.readAll();
        QVERIFY(desktop.contains("@QUELLPAD_EXEC@"));
        desktop.replace("@QUELLPAD_EXEC@",
                        QFile::encodeName(helperProgram(QStringLiteral("quellpad-handoffprobe"))));
        desktop.replace("@QUELLPAD_DISPLAY_NAME@", QUELLPAD_DISPLAY_NAME);
        QVERIFY(writeFile(applications + "/" QUELLPAD_APP_ID ".desktop", desktop));

        QCOMPARE(runTool("xdg-mime", {"default", "standin-browser.desktop", "x-scheme-handler/http"}),
                 QString());
        QCOMPARE(runTool("xdg-mime", {"default", QUELLPAD_APP_ID ".desktop", "x-scheme-handler/quellpad"}),
                 QString());
        QCOMPARE(runTool("xdg-mime", {"query", "default", "x-scheme-handler/http"}),
                 QStringLiteral("standin-browser.desktop"));
        QCOMPARE(runTool("xdg-mime", {"query", "default", "x-scheme-handler/quellpad"}),
                 QStringLiteral(QUELLPAD_APP_ID ".desktop"));

        browserLog_ = qEnvironmentVariable("QUELLPAD_TEST_WORKDIR") + "/browser.log";
        qputenv("STANDIN_BROWSER_LOG", QFile::encodeName(browserLog_));
        QVERIFY(service_.start({"--auto-approve", "ann@example.com:Ann"}));
    }

    void signInReturnsThroughTheBrowser()
    {
        platform::BrowserWebAuthentication web;
        QVERIFY(web.isReceivingCallbacks());
        const QString state = QStringLiteral("Zq3_-state-value");
        const QUrl page = service_.url("/app-login?state=" + state + "&qp_mode=login");

        auto outcome = std::make_shared<SessionOutcome>();
        auto session =
            web.createSession(page, QStringLiteral("quellpad"), nullptr, SessionOutcome::recorder(outcome));
        QVERIFY(session->start());
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 30000);
        QVERIFY(!outcome->error);
        QVERIFY(outcome->callback);
        QCOMPARE(outcome->callback->scheme(), QStringLiteral("quellpad"));

        // The browser was given exactly the sign-in address.
        QFile log(browserLog_);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().trimmed(), page.toEncoded());

        // What came back is the service's callback, and its token works.
        const QUrlQuery query(*outcome->callback);
        QCOMPARE(query.queryItemValue("state"), state);
        const QString token = query.queryItemValue("token", QUrl::FullyDecoded);
        QVERIFY(!token.isEmpty());
        QNetworkAccessManager network;
        QNetworkRequest request(service_.url("/api/_auth/profile"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("email").toString(),
                 QStringLiteral("ann@example.com"));
    }

    void cancelWhileTheBrowserIsOpen()
    {
        platform::BrowserWebAuthentication web;
        // A page that never redirects: the user is still looking at it.
        auto outcome = std::make_shared<SessionOutcome>();
        auto session = web.createSession(service_.url("/account"), QStringLiteral("quellpad"), nullptr,
                                         SessionOutcome::recorder(outcome));
        QVERIFY(session->start());
        session->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);
        QVERIFY(!outcome->callback);
        QCOMPARE(outcome->error->domain, QString::fromLatin1(platform::webAuthenticationErrorDomain));
        QCOMPARE(outcome->error->code, platform::webAuthenticationCanceledLogin);
    }
};

QTEST_MAIN(TestBrowserSignIn)
#include "tst_browsersignin.moc"
