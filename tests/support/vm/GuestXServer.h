#pragma once

// An X server inside the test machine (Xvfb), standing in for XWayland: the
// program's shades go there while input is taken at the devices. The guest
// sees the host's /tmp read-only, where the server wants its lock file and
// its keymaps, so the server gets a /tmp of its own in a mount namespace of
// its own; clients reach it through its abstract socket, which is not a
// file. The root window is white, so a black shade stands out against it.

#include <QByteArray>
#include <QProcess>

namespace vmtest {

class GuestXServer {
public:
    // Waits up to timeoutMs for the server to accept clients.
    explicit GuestXServer(int timeoutMs)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // -displayfd: it picks a free display and says its number once it
        // accepts clients.
        process_.start(QStringLiteral("unshare"),
                       {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs tmp /tmp && exec Xvfb -displayfd 1 -nolisten tcp -wr "
                                       "-screen 0 640x480x24")});
        if (!process_.waitForStarted())
            return;
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            if (!process_.waitForReadyRead(timeoutMs))
                break;
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty())
            display_ = ':' + number;
    }
    ~GuestXServer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    GuestXServer(const GuestXServer &) = delete;
    GuestXServer &operator=(const GuestXServer &) = delete;

    // ":N"; empty when the server did not start (what it said is in errors()).
    QByteArray display() const { return display_; }
    QByteArray errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QByteArray display_;
};

} // namespace vmtest
