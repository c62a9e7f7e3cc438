#include "platform/linux/web/HandoffConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

HandoffConnection::HandoffConnection(int fd, qsizetype limit, QObject *parent)
    : QObject(parent), fd_(fd), limit_(limit),
      notifier_(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &HandoffConnection::readAvailable);
}

HandoffConnection::~HandoffConnection()
{
    delete notifier_;
    ::close(fd_);
}

void HandoffConnection::readAvailable()
{
    while (!finished_) {
        // Never more than one byte past the limit is kept: enough to tell a
        // message that is too long.
        char buffer[1024];
        const qsizetype room = limit_ + 1 - received_.size();
        const ssize_t n = ::recv(fd_, buffer, size_t(std::min<qsizetype>(room, qsizetype(sizeof buffer))), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // Closed, or broken, before a whole line came.
            finish(std::nullopt);
            return;
        }
        const qsizetype before = received_.size();
        received_.append(buffer, n);
        // One message per connection: whatever follows it is not read.
        if (const qsizetype end = received_.indexOf('\n', before); end >= 0) {
            finish(end < limit_ ? std::optional(received_.left(end)) : std::nullopt);
            return;
        }
        if (received_.size() > limit_) {
            finish(std::nullopt);
            return;
        }
    }
}

void HandoffConnection::finish(std::optional<QByteArray> line)
{
    finished_ = true;
    notifier_->setEnabled(false);
    Q_EMIT done(line);
}

} // namespace platform
