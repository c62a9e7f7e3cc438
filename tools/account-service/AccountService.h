#pragma once

// The stand-in account service: the product's sign-in page, profile endpoint
// and account page on 127.0.0.1, plus the controls tests use to make the
// profile endpoint and the callback misbehave on purpose.

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "Profile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

class AccountService : public QObject {
    Q_OBJECT

public:
    explicit AccountService(QObject *parent = nullptr);

    // 0 picks a free port. False when the port cannot be taken.
    bool listen(quint16 port);
    quint16 port() const;

    void addToken(const QString &token, const Profile &profile);
    void setAutoApprove(const Profile &profile) { autoApprove_ = profile; }

    // Keeps the accounts in this file from now on: those it holds are known
    // at once, and each token issued or added is written to it, so a
    // service started again with the same file knows them all. A missing
    // file is an empty one. False, with the reason, when it cannot be read.
    bool keepAccountsIn(const QString &path, QString *error);

private:
    enum class ProfileMode {
        Normal,
        Status,
        Slow,
        Endless,
        Oversized,
        Chunked,
        BadJson,
        Garbage,
        NonHttp,
        Redirect,
        Hang
    };
    enum class CallbackMode { Normal, WrongState, NoState, NoToken, EmptyToken, ExtraItems };

    void accept();
    void dispatch(QTcpSocket *socket, const HttpRequest &request);
    void send(QTcpSocket *socket, const HttpResponse &response);

    void appLogin(QTcpSocket *socket, const HttpRequest &request);
    void completeLogin(QTcpSocket *socket, const HttpRequest &request);
    void approve(QTcpSocket *socket, const QString &state, const Profile &profile);
    void profile(QTcpSocket *socket, const HttpRequest &request);
    void drip(QTcpSocket *socket, const QByteArray &head, const QByteArray &body, int intervalMs);
    void dripForever(QTcpSocket *socket, const QByteArray &head);
    void sendOversized(QTcpSocket *socket, qint64 size, bool chunked);

    bool setProfileMode(const QByteArray &line);
    bool setCallbackMode(const QByteArray &line);
    bool addTokenLine(const QByteArray &line);
    void remember(const QString &token, const Profile &profile);
    void saveAccounts();

    QTcpServer *server_;
    QHash<QString, Profile> tokens_;
    QString accountsFile_;
    std::optional<Profile> autoApprove_;
    QList<QByteArray> requestLog_;

    ProfileMode profileMode_ = ProfileMode::Normal;
    qint64 profileArgument_ = 0;
    QByteArray redirectTarget_;
    CallbackMode callbackMode_ = CallbackMode::Normal;
};
