#include "platform/linux/CallbackHandoffServer.h"

#include "platform/linux/HandoffLocation.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A sender has this long to write its one line; a stuck one is dropped.
constexpr int MessageDeadlineMs = 5000;

bool isFromThisUser(const QLocalSocket *socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    return credentials.uid == getuid();
}

} // namespace

CallbackHandoffServer::CallbackHandoffServer(QObject *parent) : QObject(parent)
{
}

CallbackHandoffServer::~CallbackHandoffServer()
{
    // Close the socket (which removes its file) before the lock goes, so a
    // new owner never finds our socket under its lock.
    delete server_;
    server_ = nullptr;
}

bool CallbackHandoffServer::listen()
{
    if (server_)
        return true;
    const auto location = HandoffLocation::find(true);
    if (!location)
        return false;

    auto lock = std::make_unique<QLockFile>(location->lockPath);
    // Only a dead owner makes the lock stale; a live instance keeps it for
    // as long as it runs, however long that is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;

    // The lock is ours, so a socket file left there belongs to a crashed run.
    QLocalServer::removeServer(location->socketPath);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // UserAccessOption leaves the socket 0700; no execute bit is needed.
    if (!server->listen(location->socketPath) ||
        ::chmod(QFile::encodeName(location->socketPath).constData(), 0600) != 0) {
        delete server;
        return false;
    }
    lock_ = std::move(lock);
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &CallbackHandoffServer::acceptConnections);
    return true;
}

bool CallbackHandoffServer::isListening() const
{
    return server_ && server_->isListening();
}

void CallbackHandoffServer::acceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        if (!isFromThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        QTimer::singleShot(MessageDeadlineMs, socket, [socket] { socket->abort(); });
        // Bytes may have arrived with the connection.
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void CallbackHandoffServer::readMessage(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= HandoffMessageLimit) {
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            socket->abort();
        }
        return;
    }
    // One message per connection: whatever follows it is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QByteArray line = socket->readLine(HandoffMessageLimit + 1);
    socket->disconnectFromServer();
    if (!line.endsWith('\n') || line.size() > HandoffMessageLimit)
        return;
    const QUrl url = QUrl::fromEncoded(line.chopped(1), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"quellpad")
        return;
    Q_EMIT callbackReceived(url);
}

} // namespace platform
