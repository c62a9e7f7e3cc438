#pragma once

// The running instance's end of the callback hand-off: a local socket that
// only this user can open, owned by exactly one instance through a lock file
// next to it. Each connection may carry one quellpad: URL; connections from
// another user, oversized or malformed messages and other schemes are dropped.

#include <QObject>
#include <QUrl>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace platform {

class CallbackHandoffServer : public QObject {
    Q_OBJECT

public:
    explicit CallbackHandoffServer(QObject *parent = nullptr);
    ~CallbackHandoffServer() override;

    // Takes the lock and listens. False when the runtime directory is not
    // usable or another live instance holds the lock; nothing listens then.
    bool listen();
    bool isListening() const;

Q_SIGNALS:
    void callbackReceived(const QUrl &url);

private:
    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
};

} // namespace platform
