#include "support/KeyringDaemon.h"

#include "support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTest>

#include <signal.h>

namespace {

QString defaultCollection()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> reply = QDBusConnection::sessionBus().call(call);
    return reply.isValid() ? reply.value().path() : QString();
}

} // namespace

KeyringDaemon::~KeyringDaemon()
{
    stop();
}

bool KeyringDaemon::start()
{
    // --unlock creates the login keyring, unlocked with the password read
    // from standard input, and makes it the default collection.
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!process_.waitForStarted(10000))
        return false;
    process_.write("test");
    process_.closeWriteChannel();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Asked before this daemon owns the name, the bus would start another
    // one of its own accord (the session's service files know the name), and
    // that one would hold no unlocked keyring.
    if (!QTest::qWaitFor(
            [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
            20000))
        return false;
    return QTest::qWaitFor(
        [] { return defaultCollection() == QLatin1String("/org/freedesktop/secrets/collection/login"); },
        20000);
}

void KeyringDaemon::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // A paused daemon would hold the signal until it runs again.
    resume();
    stopProcess(process_);
}

bool KeyringDaemon::pause()
{
    return process_.state() == QProcess::Running && ::kill(pid_t(process_.processId()), SIGSTOP) == 0;
}

bool KeyringDaemon::resume()
{
    return process_.state() == QProcess::Running && ::kill(pid_t(process_.processId()), SIGCONT) == 0;
}
