#pragma once

// One sender's connection to the hand-off socket, read without blocking
// until its one line has come: a line ended by a newline of at most the
// given size, newline included. Anything else (the sender closing early, a
// read error, a longer message) ends it without a line.

#include <QByteArray>
#include <QObject>

#include <optional>

class QSocketNotifier;

namespace platform {

class HandoffConnection : public QObject {
    Q_OBJECT

public:
    // Takes fd (connected, non-blocking) and closes it when done or destroyed.
    HandoffConnection(int fd, qsizetype limit, QObject *parent = nullptr);
    ~HandoffConnection() override;

    // Reads what has arrived; done() follows at once when that ends it.
    void readAvailable();

Q_SIGNALS:
    // Emitted once: the line without its newline, or nothing.
    void done(const std::optional<QByteArray> &line);

private:
    void finish(std::optional<QByteArray> line);

    int fd_;
    qsizetype limit_;
    QSocketNotifier *notifier_;
    QByteArray received_;
    bool finished_ = false;
};

} // namespace platform
