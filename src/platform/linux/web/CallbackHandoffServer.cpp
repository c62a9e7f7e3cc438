#include "platform/linux/web/CallbackHandoffServer.h"

#include "platform/linux/web/HandoffLocation.h"
#include "platform/linux/web/InstanceLock.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// A sender has this long to write its one line; a stuck one is dropped.
constexpr int messageDeadlineMs = 5000;
// Senders beyond those being served wait in the kernel; a sender that finds
// even this full waits in connect() until its own deadline.
constexpr int listenBacklog = 32;
// After a shortage of descriptors or memory, or a broken socket, the next
// try comes this much later; the waiting senders stay in the backlog.
constexpr int retryMs = 200;

bool isFromThisUser(int fd)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    return credentials.uid == getuid();
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CallbackHandoffServer::CallbackHandoffServer(QObject *parent) : QObject(parent)
{
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (listener_ >= 0)
            resumeAccepting();
        else if (!listen())
            retry_.start(retryMs * 5);
    });
}

CallbackHandoffServer::~CallbackHandoffServer()
{
    for (QLocalSocket *socket : std::exchange(connections_, {})) {
        socket->disconnect(this);
        delete socket;
    }
    // Remove the socket before the lock goes, so a new owner never finds our
    // socket under its lock.
    closeSocket();
    lock_.reset();
}

bool CallbackHandoffServer::fail(Failure failure, const QString &detail)
{
    failure_ = failure;
    failureDetail_ = detail;
    return false;
}

bool CallbackHandoffServer::listen()
{
    if (listener_ >= 0 && socketFileIsOurs())
        return true;
    const auto location = HandoffLocation::find(true);
    if (!location)
        return fail(Failure::NoRuntimeDirectory);
    if (!lock_) {
        // Program entry may have taken it already, to decide that this
        // process is the running instance.
        auto lock = InstanceLock::takeOver(location->lockPath);
        InstanceLock::Result result = InstanceLock::Result::Taken;
        if (!lock)
            lock = InstanceLock::tryLock(location->lockPath, result);
        if (result == InstanceLock::Result::HeldByAnotherInstance)
            return fail(Failure::HeldByAnotherInstance);
        if (!lock)
            return fail(Failure::SystemError, QStringLiteral("its lock file could not be made"));
        lock_ = std::move(lock);
        socketPath_ = location->socketPath;
    }
    // Listening, but the file is gone (a cleaner swept the folder): nothing
    // can reach this socket any more, so it is made anew.
    closeSocket();
    retry_.stop();
    if (!openSocket())
        return false;
    failure_.reset();
    failureDetail_.clear();
    return true;
}

bool CallbackHandoffServer::isListening() const
{
    return listener_ >= 0;
}

bool CallbackHandoffServer::openSocket()
{
    const QByteArray path = QFile::encodeName(socketPath_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return fail(Failure::SystemError, systemText(ENAMETOOLONG));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // The lock is ours, so a socket file left there belongs to a crashed run.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(Failure::SystemError, systemText(errno));
    struct stat info {};
    // The folder is this user's alone already; the socket is too.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, listenBacklog) != 0 ||
        ::lstat(path.constData(), &info) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        return fail(Failure::SystemError, systemText(error));
    }
    listener_ = fd;
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, &CallbackHandoffServer::acceptConnections);
    resumeAccepting();
    return true;
}

void CallbackHandoffServer::closeSocket()
{
    if (listener_ < 0)
        return;
    delete notifier_;
    notifier_ = nullptr;
    // A file made anew in its place is not ours to remove.
    if (socketFileIsOurs())
        ::unlink(QFile::encodeName(socketPath_).constData());
    ::close(listener_);
    listener_ = -1;
}

bool CallbackHandoffServer::socketFileIsOurs() const
{
    struct stat info {};
    return ::lstat(QFile::encodeName(socketPath_).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_dev == socketDevice_ && info.st_ino == socketInode_;
}

void CallbackHandoffServer::acceptConnections()
{
    while (listener_ >= 0) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            serve(fd);
            // A sender writes its line as soon as it is connected, and a
            // line that came with the connection is read at once: one still
            // silent when others come is idle. It makes way, so connections
            // that say nothing never keep a real sender waiting.
            while (connections_.size() > maxConnections)
                drop(connections_.constFirst());
            continue;
        }
        switch (errno) {
        case EAGAIN:
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue; // that sender gave up; the next one may not have
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Nothing to take the connection with for now: it stays in the
            // backlog, and taking connections resumes shortly.
            notifier_->setEnabled(false);
            retry_.start(retryMs);
            return;
        default:
            // The listening socket itself is broken: a new one comes shortly.
            closeSocket();
            retry_.start(retryMs);
            return;
        }
    }
}

void CallbackHandoffServer::serve(int fd)
{
    if (!isFromThisUser(fd)) {
        ::close(fd);
        return;
    }
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return;
    }
    // Never more than a byte past the limit is held: enough to tell a
    // message that is too long.
    socket->setReadBufferSize(handoffMessageLimit + 1);
    connections_.append(socket);
    connect(
        socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(
        socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    QTimer::singleShot(messageDeadlineMs, socket, [this, socket] { drop(socket); });
    // Bytes may have arrived with the connection.
    if (socket->bytesAvailable() > 0)
        readMessage(socket);
}

void CallbackHandoffServer::readMessage(QLocalSocket *socket)
{
    if (!connections_.contains(socket))
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= handoffMessageLimit)
            drop(socket);
        return;
    }
    // One message per connection: whatever follows it is not read.
    const QByteArray line = socket->readLine(handoffMessageLimit + 1);
    drop(socket);
    if (!line.endsWith('\n') || line.size() > handoffMessageLimit)
        return;
    if (line.chopped(1) == handoffReopenMessage) {
        Q_EMIT reopenRequested();
        return;
    }
    const QUrl url = QUrl::fromEncoded(line.chopped(1), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"quellpad")
        return;
    Q_EMIT callbackReceived(url);
}

void CallbackHandoffServer::drop(QLocalSocket *socket)
{
    if (!connections_.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    resumeAccepting();
}

void CallbackHandoffServer::resumeAccepting()
{
    if (notifier_ && !retry_.isActive())
        notifier_->setEnabled(true);
}

} // namespace platform
