/*
 * Follows one logind session over the system bus and turns what logind announces into Qt signals
 * for sleep, power-off, locking and the session ceasing to be the active one. The constructor
 * looks the session up with blocking calls; when logind's name changes owner later, the search is
 * repeated asynchronously. Both ways end in watchSession(), which moves the per-session
 * subscriptions to the path found. Values of Active that arrive as changes go through
 * noteActive(), which decides whether to report them, while starting values are stored silently.
 */
#include "platform/linux/desktop/LogindSession.h"

#include "platform/linux/desktop/Logind.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <unistd.h>

namespace platform {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProperty = QStringLiteral("Active");

} // namespace

LogindSession::LogindSession(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent), bus_(systemBus)
{
    // The two manager signals do not depend on a session: they stay subscribed when none is found
    // and when watchSession() moves to another path.
    bus_.connect(logind::serviceName, logind::managerPath, logind::managerInterface,
                 QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    bus_.connect(logind::serviceName, logind::managerPath, logind::managerInterface,
                 QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));

    // logind may start after this program (early in a session, or again
    // after a crash or an upgrade): the session is looked up anew whenever
    // the name gets an owner.
    auto *owners =
        new QDBusServiceWatcher(logind::serviceName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner); });

    // The search makes one or two blocking calls and the Get below one more, each bounded by
    // callTimeoutMs, so these calls hold the constructor for at most 3 x 1000 ms.
    watchSession(findSessionPath());
    if (sessionPath_.isEmpty())
        return;
    // Read after subscribing: the reply also proves that the bus has taken
    // every subscription above.
    QDBusMessage get = QDBusMessage::createMethodCall(logind::serviceName, sessionPath_, propertiesInterface,
                                                      QStringLiteral("Get"));
    get << logind::sessionInterface << activeProperty;
    const QDBusMessage reply = bus_.call(get, QDBus::Block, logind::callTimeoutMs);
    // Stored directly, not through noteActive(), so a session that is already inactive at the
    // start emits nothing. After an error or a timeout active_ stays empty.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        active_ = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

void LogindSession::watchSession(const QString &path)
{
    // An unchanged path keeps its subscriptions and the last known active_.
    if (path == sessionPath_)
        return;
    if (!sessionPath_.isEmpty()) {
        // The arguments have to mirror the connect calls below, since Qt drops only a subscription
        // that matches; otherwise a former session's Lock would still reach onLock().
        bus_.disconnect(logind::serviceName, sessionPath_, logind::sessionInterface, QStringLiteral("Lock"),
                        this, SLOT(onLock()));
        bus_.disconnect(logind::serviceName, sessionPath_, propertiesInterface,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    sessionPath_ = path;
    // What was known of the former session says nothing about this one, so the state is empty
    // until a reply or a signal fills it.
    active_.reset();
    if (sessionPath_.isEmpty())
        return;
    bus_.connect(logind::serviceName, sessionPath_, logind::sessionInterface, QStringLiteral("Lock"), this,
                 SLOT(onLock()));
    bus_.connect(logind::serviceName, sessionPath_, propertiesInterface, QStringLiteral("PropertiesChanged"),
                 this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindSession::ownerChanged(const QString &newOwner)
{
    // Counted also when the name loses its owner, so that answers still under way are outdated at
    // once: a look-up begun under generation 4 finds 5 and is dropped. The watched path itself
    // stays until another is found.
    ++generation_;
    if (newOwner.isEmpty())
        return;
    // Asked without blocking: this may happen in the middle of cleaning.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (!id.isEmpty())
        findSessionLater(QStringLiteral("GetSession"), id, generation_);
    else
        findSessionLater(QStringLiteral("GetSessionByPID"),
                         QVariant::fromValue(static_cast<uint>(::getpid())), generation_);
}

// The method name also tells how far the search has come: an error from GetSession leads to
// GetSessionByPID under the same generation, and an error from that one ends the search with the
// watched session unchanged.
void LogindSession::findSessionLater(const QString &method, const QVariant &argument, quint64 generation)
{
    QDBusMessage call = QDBusMessage::createMethodCall(logind::serviceName, logind::managerPath,
                                                       logind::managerInterface, method);
    call << argument;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, logind::callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, generation](QDBusPendingCallWatcher *answer) {
                // Ahead of every return, so that outdated and failed answers free their watcher
                // too; deferred because the watcher is still emitting.
                answer->deleteLater();
                if (generation != generation_)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *answer;
                if (reply.isError()) {
                    // An id logind does not know: the session of this process.
                    if (method == QLatin1String("GetSession"))
                        findSessionLater(QStringLiteral("GetSessionByPID"),
                                         QVariant::fromValue(static_cast<uint>(::getpid())), generation);
                    return;
                }
                watchSession(reply.value().path());
                // A session found anew starts from what it says now.
                if (!sessionPath_.isEmpty())
                    readActive(false);
            });
}

// The session of XDG_SESSION_ID when logind knows it, else the one this
// process belongs to; empty when neither can be found.
QString LogindSession::findSessionPath()
{
    // Errors and timeouts both come out as an empty path, which is the caller's cue to try the
    // next method.
    auto ask = [this](const QString &method, const QVariant &argument) -> QString {
        QDBusMessage call = QDBusMessage::createMethodCall(logind::serviceName, logind::managerPath,
                                                           logind::managerInterface, method);
        call << argument;
        const QDBusMessage reply = bus_.call(call, QDBus::Block, logind::callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    };
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (!id.isEmpty()) {
        const QString path = ask(QStringLiteral("GetSession"), id);
        if (!path.isEmpty())
            return path;
    }
    // The cast matters on the bus: the method takes an unsigned 32-bit number, and a plain pid_t
    // would be sent as a signed one.
    return ask(QStringLiteral("GetSessionByPID"), QVariant::fromValue(static_cast<uint>(::getpid())));
}

void LogindSession::onPrepareForSleep(bool start)
{
    // False is the wake-up after sleep: nothing to do, and in particular no
    // delay lock is taken again here.
    if (start)
        Q_EMIT willSleep();
}

void LogindSession::onPrepareForShutdown(bool start)
{
    // False does not announce a shutdown and is dropped.
    if (start)
        Q_EMIT willPowerOff();
}

void LogindSession::onLock()
{
    Q_EMIT locked();
}

void LogindSession::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated)
{
    // The subscription covers the whole object, whose other interfaces report their properties
    // through the same signal.
    if (interface != logind::sessionInterface)
        return;
    // Active may come with its value or merely be named as invalidated; in the second case the
    // value has to be fetched first.
    const auto it = changed.constFind(activeProperty);
    if (it != changed.constEnd())
        noteActive(it->toBool());
    else if (invalidated.contains(activeProperty))
        readActive(true);
}

// Asks for the session's Active without blocking. Announced, the answer is
// a change like any other; otherwise it only sets the state changes start
// from.
void LogindSession::readActive(bool announce)
{
    QDBusMessage get = QDBusMessage::createMethodCall(logind::serviceName, sessionPath_, propertiesInterface,
                                                      QStringLiteral("Get"));
    get << logind::sessionInterface << activeProperty;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, logind::callTimeoutMs), this);
    // Copied, because sessionPath_ may have moved on by the time the answer arrives; an answer
    // about a former session must not set the state of the present one.
    const QString path = sessionPath_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, announce, path](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError() || path != sessionPath_)
                    return;
                const bool active = reply.value().variant().toBool();
                // Unannounced, the answer fills only an empty state: a PropertiesChanged that
                // overtook it has already set active_ and keeps precedence.
                if (announce)
                    noteActive(active);
                else if (!active_)
                    active_ = active;
            });
}

void LogindSession::noteActive(bool active)
{
    // True only when active_ holds false, not when it is empty. So empty to false and true to
    // false are reported, a repeated false is not, and a change to true is merely stored.
    const bool wasInactive = active_ == false;
    active_ = active;
    if (!active && !wasInactive)
        Q_EMIT resignedActive();
}

} // namespace platform
