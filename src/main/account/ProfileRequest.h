#pragma once

// One authenticated GET of the profile endpoint: whom does this token belong
// to? Lives until it has reported its outcome, then deletes itself; deleting
// it earlier (with its parent) ends it without a report.

#include "main/account/AccountError.h"
#include "main/account/ProfileReply.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

class ProfileRequest : public QObject {
    Q_OBJECT

public:
    // The service answered 401 or 403: the token is not (or no longer) good.
    struct Refused {};
    using Outcome = std::variant<ProfileReply, Refused, AccountError>;
    using Completion = std::function<void(Outcome)>;

    struct Limits {
        // No byte for this long ends the request.
        std::chrono::milliseconds transferTimeout{60000};
        // Ends the request however busy the connection is: a server that
        // drips one byte at a time never trips the transfer time-out.
        std::chrono::milliseconds deadline{60000};
        qint64 maxBodyBytes = 1024 * 1024;
    };

    // Sends the request at once. The request becomes a child of network;
    // completion runs once, from the event loop. A token that is no bearer
    // token (BearerToken.h), or a server it may not travel to
    // (TokenAddress.h), is never sent: the request ends with an error.
    static ProfileRequest *send(QNetworkAccessManager &network, const QUrl &server, const QString &token,
                                const Limits &limits, Completion completion);

    ~ProfileRequest() override;

private:
    ProfileRequest(QNetworkAccessManager &network, const Limits &limits, Completion completion);
    void start(const QUrl &address, const QString &token);
    bool isSuccess() const;
    void checkAnnouncedSize();
    void takeBody();
    void stopWith(AccountError error);
    // Ends a request that was never sent.
    void finishLater(AccountError error);
    void replyFinished();
    void finish(Outcome outcome);

    Limits limits_;
    Completion completion_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    // The body of a 200 as far as it has come, never more than one byte over the cap.
    QByteArray body_;
    // Set when the request was ended here rather than by the network.
    std::optional<AccountError> stopReason_;
};
