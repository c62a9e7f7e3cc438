#include "platform/linux/desktop/StatusNotifierHostWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

namespace platform {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusNotifierHostWatcher::StatusNotifierHostWatcher(QObject *parent) : QObject(parent)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A panel that starts after us, or an extension switched on later,
    // claims the watcher name; a host may also register with a watcher that
    // was there already.
    auto *names =
        new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(names, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHostWatcher::maybeAppeared);
    bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"),
                this, SIGNAL(maybeAppeared()));
}

bool StatusNotifierHostWatcher::canWatch()
{
    return QDBusConnection::sessionBus().isConnected() && QGuiApplication::platformName() != u"offscreen";
}

bool StatusNotifierHostWatcher::hostAvailable()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // One question, on the launch path: without a watcher the bus itself
    // answers at once that nobody has the name, and starts none.
    get.setAutoStartService(false);
    // A panel that hangs must not hang the program with it.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace platform
