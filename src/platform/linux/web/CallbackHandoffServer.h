#pragma once

// The running instance's end of the callback hand-off: a local socket that
// only this user can open, owned by exactly one instance through a lock file
// next to it (see InstanceLock). Each connection may carry one message: a
// quellpad: URL, or the word "reopen" from a second start of the program;
// connections from another user, oversized or malformed messages and other
// schemes are dropped.
//
// Any process of this user can connect, so the server holds up against many
// connections at once: it serves only a few at a time (the rest wait in the
// socket's backlog), and running out of file descriptors or memory only
// pauses it. It never stops listening on its own.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

namespace platform {

class CallbackHandoffServer : public QObject {
    Q_OBJECT

public:
    // Why there is no hand-off.
    enum class Failure {
        NoRuntimeDirectory,    // no private runtime directory to put the socket in
        HeldByAnotherInstance, // another live instance owns it
        SystemError,           // the lock or the socket could not be made; see failureDetail()
    };

    // How many senders are served at once. One more that arrives takes the
    // place of the one that has waited longest without saying anything.
    static constexpr int maxConnections = 4;

    explicit CallbackHandoffServer(QObject *parent = nullptr);
    ~CallbackHandoffServer() override;

    // Takes the lock and listens; true when listening. Called again, it
    // tries anew what failed before (another instance may have quit since),
    // and makes the socket anew when its file is gone. False when the
    // runtime directory is not usable or another live instance holds the
    // lock; nothing listens then, and failure() tells why.
    bool listen();
    bool isListening() const;
    std::optional<Failure> failure() const { return failure_; }
    // The system's text for a SystemError.
    const QString &failureDetail() const { return failureDetail_; }

Q_SIGNALS:
    void callbackReceived(const QUrl &url);
    // A second start of the program asks this instance to show itself.
    void reopenRequested();

private:
    bool fail(Failure failure, const QString &detail = {});
    bool openSocket();
    void closeSocket();
    bool socketFileIsOurs() const;
    void acceptConnections();
    void serve(int fd);
    void readMessage(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    void resumeAccepting();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    int listener_ = -1;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    // In the order they came: the first is the one that has waited longest.
    QList<QLocalSocket *> connections_;
    // Runs while accepting is paused after a shortage, or while a broken
    // socket waits to be made anew.
    QTimer retry_;
    std::optional<Failure> failure_;
    QString failureDetail_;
};

} // namespace platform
