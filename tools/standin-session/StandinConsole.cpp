/*
 * Turns text commands on stdin into D-Bus signals or lock queries. The socket notifier wakes
 * readInput(), which cuts the input into lines; run() picks the action for each and answer()
 * writes the result. Signals go through emitSignal(), and changes of the Active property pass
 * through setActive() first. Everything runs from the event loop, one command after another.
 */
#include "StandinConsole.h"

#include "StandinLogin1Manager.h"
#include "StandinLogin1Session.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cstdio>

#include <unistd.h>

namespace {

const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

// The manager and session are only borrowed and must outlive the console. Input is not read until
// the event loop runs, so the caller can finish its setup after constructing this.
StandinConsole::StandinConsole(const QDBusConnection &bus, StandinLogin1Manager *manager,
                               StandinLogin1Session *session, QObject *parent)
    : QObject(parent), bus_(bus), manager_(manager), session_(session),
      input_(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&input_, &QSocketNotifier::activated, this, &StandinConsole::readInput);
}

void StandinConsole::answer(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void StandinConsole::readInput()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero means end of input and a negative result an error. The notifier is switched off because
    // a closed input stays readable and would keep firing. An unfinished last line is dropped.
    if (got <= 0) {
        // The test has gone or closed our input: nothing more will come.
        input_.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    // A read may end in the middle of a line. After "sle" and then "ep\nwake\nlo", the loop runs
    // sleep and wake and keeps "lo" for the next read.
    pending_.append(buffer, got);
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        // Decoding waits for the whole line, so a UTF-8 character split between two reads is not
        // damaged.
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank lines get no answer, and run() can rely on at least one word.
        if (!words.isEmpty())
            answer(run(words));
    }
}

QString StandinConsole::run(const QStringList &words)
{
    const QString &command = words.constFirst();
    const QString argument = words.value(1);
    if (command == QLatin1String("sleep") || command == QLatin1String("wake"))
        return emitSignal(StandinLogin1Manager::path(), managerInterface, QStringLiteral("PrepareForSleep"),
                          {command == QLatin1String("sleep")});
    if (command == QLatin1String("shutdown") || command == QLatin1String("shutdown-cancelled"))
        return emitSignal(StandinLogin1Manager::path(), managerInterface,
                          QStringLiteral("PrepareForShutdown"), {command == QLatin1String("shutdown")});
    if (command == QLatin1String("lock") || command == QLatin1String("unlock"))
        return emitSignal(
            StandinLogin1Session::path(), sessionInterface,
            command == QLatin1String("lock") ? QStringLiteral("Lock") : QStringLiteral("Unlock"), {});
    if (command == QLatin1String("inactive"))
        return setActive(false, true);
    if (command == QLatin1String("inactive-invalidated"))
        return setActive(false, false);
    if (command == QLatin1String("active"))
        return setActive(true, true);
    // Without a name this falls through to the unknown command error.
    if (command == QLatin1String("screensaver") && !argument.isEmpty()) {
        // The saver's interface is its name; its object path is the name as a path.
        const QString path = QLatin1Char('/') + QString(argument).replace(QLatin1Char('.'), QLatin1Char('/'));
        // Only the exact word "off" sends false; a missing or different third word sends true.
        return emitSignal(path, argument, QStringLiteral("ActiveChanged"),
                          {words.value(2) != QLatin1String("off")});
    }
    // Without a manager the lock queries still answer, with 0 or "none".
    if (command == QLatin1String("inhibitors"))
        return QString::number(manager_ ? manager_->openLocks() : 0);
    if (command == QLatin1String("inhibit-calls"))
        return QString::number(manager_ ? manager_->locksTaken() : 0);
    if (command == QLatin1String("last-inhibit"))
        return manager_ ? manager_->lastLock() : QStringLiteral("none");
    if (command == QLatin1String("quit")) {
        // quit() only asks the event loop to end, so the "ok" is still written, and lines already
        // in pending_ are still run.
        QCoreApplication::quit();
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command: ") + words.join(QLatin1Char(' '));
}

QString StandinConsole::emitSignal(const QString &path, const QString &interface, const QString &name,
                                   const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    // Success here means only that the message was queued for sending. The blocking call below
    // supplies the wait; its result is not needed.
    if (!bus_.send(message))
        return QStringLiteral("error send failed");
    // The bus handles one sender's messages in order: once it has answered
    // this, it has routed the signal.
    bus_.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
    return QStringLiteral("ok");
}

QString StandinConsole::setActive(bool active, bool announceValue)
{
    active_ = active;
    // The session is updated before the signal goes out, so a peer that reads Active on receiving
    // it finds the new value. Without a session the signal is still sent.
    if (session_)
        session_->setActive(active);
    // PropertiesChanged carries new values in one argument and names without values in another.
    // "inactive" sends Active=false in the first; "inactive-invalidated" sends only the name in
    // the second, so the peer has to fetch the value itself.
    QVariantMap changed;
    QStringList invalidated;
    if (announceValue)
        changed.insert(QStringLiteral("Active"), active);
    else
        invalidated << QStringLiteral("Active");
    return emitSignal(StandinLogin1Session::path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), {sessionInterface, changed, invalidated});
}
