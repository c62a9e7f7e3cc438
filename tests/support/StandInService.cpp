/*
 * Runs the account service as a child process, learns its port from its first output line and then
 * talks to it over HTTP. start() has to succeed before control() or requests(), as both build
 * their URLs from the port it stores. Each exchange blocks its caller in a local event loop, so
 * other events of that thread are still delivered meanwhile.
 */
#include "support/StandInService.h"

#include "support/ChildProcess.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Runs one request to the end (or 10 s) and gives status and body.
std::pair<int, QByteArray> exchange(const QUrl &url, const QByteArray *body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    QNetworkReply *reply = body ? network.post(request, *body) : network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer the attribute is missing and toInt() gives 0, so control() sees a
    // failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    delete reply;
    return {status, answer};
}

} // namespace

StandInService::~StandInService()
{
    stop();
}

bool StandInService::start(const QStringList &arguments)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(builtProgram(QStringLiteral("tools/account-service/quellpad-account-service")), arguments);
    if (!process_.waitForStarted(10000))
        return false;
    // No line in time becomes an empty array, which splits into one word and so fails the test for
    // two.
    const QList<QByteArray> words =
        nextLine(process_, QDeadlineTimer(10000)).value_or(QByteArray()).split(' ');
    if (words.size() != 2 || words[0] != "listening")
        return false;
    // toUShort() gives 0 for text that is no number or is above 65535, so 0 can stand for failure.
    port_ = words[1].toUShort();
    return port_ != 0;
}

void StandInService::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool StandInService::control(const QString &what, const QString &line)
{
    const QByteArray body = line.toUtf8() + '\n';
    QUrl url = base();
    url.setPath(QStringLiteral("/_control/") + what);
    return exchange(url, &body).first == 204;
}

QStringList StandInService::requests()
{
    QUrl url = base();
    url.setPath(QStringLiteral("/_control/requests"));
    const QString text = QString::fromUtf8(exchange(url, nullptr).second);
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
