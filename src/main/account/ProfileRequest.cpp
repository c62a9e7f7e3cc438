#include "main/account/ProfileRequest.h"

#include "main/account/BearerToken.h"
#include "main/account/TokenAddress.h"
#include "main/account/UrlPath.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace {

AccountError serverAnswered(int status)
{
    return AccountError::message(QStringLiteral("The Quellpad server answered %1.").arg(status));
}

AccountError tooLarge()
{
    return AccountError::message(QStringLiteral("The Quellpad server sent a reply that is too large."));
}

AccountError unusableToken()
{
    return AccountError::message(
        QStringLiteral("Your saved sign-in can't be used. Sign out, then sign in again."));
}

AccountError timedOut()
{
    return AccountError::platform({QString::fromLatin1(networkErrorDomain), QNetworkReply::TimeoutError,
                                   QStringLiteral("The request timed out.")});
}

// What Qt's network thread may hold of the body before this object has taken
// it. Without a bound it reads on at the network's pace whatever the body's
// size, long after the request has been given up.
constexpr qint64 readBufferBytes = 64 * 1024;

// Errors that Qt derives from an HTTP status; the status itself tells more.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

ProfileRequest *ProfileRequest::send(QNetworkAccessManager &network, const QUrl &server, const QString &token,
                                     const Limits &limits, Completion completion)
{
    auto *request = new ProfileRequest(network, limits, std::move(completion));
    if (std::optional<AccountError> refused = TokenAddress::refusal(server)) {
        request->finishLater(std::move(*refused));
        return request;
    }
    // Checked where the header is made, whatever the token came from: the
    // keyring hands back whatever was stored in it.
    if (!BearerToken::isValid(token)) {
        request->finishLater(unusableToken());
        return request;
    }
    QUrl address = appendingPathComponent(server, QStringLiteral("api/_auth/profile"));
    address.setQuery(QString());
    address.setFragment(QString());
    request->start(address, token);
    return request;
}

ProfileRequest::ProfileRequest(QNetworkAccessManager &network, const Limits &limits, Completion completion)
    : QObject(&network), limits_(limits), completion_(std::move(completion))
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { stopWith(timedOut()); });
}

ProfileRequest::~ProfileRequest()
{
    // The reply is a child and goes with this object, unreported.
    if (reply_)
        reply_->disconnect(this);
}

void ProfileRequest::start(const QUrl &address, const QString &token)
{
    QNetworkRequest request(address);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(static_cast<int>(limits_.transferTimeout.count()));
    // The request carries the token: following a redirect would hand it to
    // whatever origin the redirect names. A 3xx is an answer like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    auto *network = static_cast<QNetworkAccessManager *>(parent());
    reply_ = network->get(request);
    reply_->setParent(this);
    reply_->setReadBufferSize(readBufferBytes);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &ProfileRequest::checkAnnouncedSize);
    connect(reply_, &QNetworkReply::readyRead, this, &ProfileRequest::takeBody);
    connect(reply_, &QNetworkReply::finished, this, &ProfileRequest::replyFinished);
    deadline_.start(limits_.deadline);
}

bool ProfileRequest::isSuccess() const
{
    return reply_ && reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

void ProfileRequest::checkAnnouncedSize()
{
    // A body announced larger than the cap is given up before any of it comes.
    const QVariant length = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (isSuccess() && length.isValid() && length.toLongLong() > limits_.maxBodyBytes)
        stopWith(tooLarge());
}

void ProfileRequest::takeBody()
{
    if (!reply_ || stopReason_)
        return;
    // Only a 200's body means anything; any other is drained unread, so the
    // bounded buffer never stalls the reply before it ends.
    if (!isSuccess()) {
        reply_->skip(reply_->bytesAvailable());
        return;
    }
    body_ += reply_->read(limits_.maxBodyBytes + 1 - body_.size());
    if (body_.size() > limits_.maxBodyBytes)
        stopWith(tooLarge());
}

void ProfileRequest::stopWith(AccountError error)
{
    if (stopReason_ || !reply_)
        return;
    stopReason_ = std::move(error);
    // Emits finished, which reports the reason.
    reply_->abort();
}

void ProfileRequest::replyFinished()
{
    deadline_.stop();
    QNetworkReply *reply = reply_;
    if (stopReason_) {
        finish(*stopReason_);
        return;
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isStatusError(error))) {
        if (error == QNetworkReply::OperationCanceledError) {
            // Only the transfer time-out cancels a reply that was not stopped here.
            finish(timedOut());
        } else if ((error == QNetworkReply::ProtocolFailure ||
                    error == QNetworkReply::RemoteHostClosedError) &&
                   !statusAttribute.isValid()) {
            // The server took the request but gave no HTTP status line. Qt reports
            // an answer that is not HTTP as the connection being closed, so the
            // two cannot be told apart: both are a reply that is not HTTP.
            finish(serverAnswered(0));
        } else {
            finish(AccountError::platform(
                {QString::fromLatin1(networkErrorDomain), error, reply->errorString()}));
        }
        return;
    }

    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (status == 401 || status == 403) {
        finish(Refused{});
        return;
    }
    if (status != 200) {
        finish(serverAnswered(status));
        return;
    }
    takeBody();
    if (stopReason_) {
        finish(*stopReason_);
        return;
    }
    platform::PlatformError decodingError;
    if (std::optional<ProfileReply> decoded = ProfileReply::decode(body_, decodingError))
        finish(std::move(*decoded));
    else
        finish(AccountError::platform(std::move(decodingError)));
}

void ProfileRequest::finishLater(AccountError error)
{
    // From the event loop, as the outcome of a request that went out.
    QMetaObject::invokeMethod(
        this, [this, error = std::move(error)] { finish(error); }, Qt::QueuedConnection);
}

void ProfileRequest::finish(Outcome outcome)
{
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (reply_) {
        reply_->disconnect(this);
        reply_->deleteLater();
    }
    reply_ = nullptr;
    deleteLater();
    if (completion)
        completion(std::move(outcome));
}
