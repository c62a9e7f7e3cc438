#include "platform/linux/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace platform {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

bool statusNotifierHostRegistered()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService)) {
        return false;
    }
    auto get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // A panel that hangs must not hang the program with it.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

#if QT_CONFIG(xcb)
xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The XEmbed tray of the default screen, as the system tray protocol names
// it: the owner of the selection _NET_SYSTEM_TRAY_S<screen>.
bool xembedTrayPresent()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        return false;
    }
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':')) {
        screen = std::atoi(display.constData() + dot + 1);
    }
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool present = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return present;
}
#else
bool xembedTrayPresent()
{
    return false;
}
#endif

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent) : QObject(parent)
{
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // A panel that starts after us, or an extension switched on later,
        // claims the watcher name; a host may also register with a watcher
        // that was there already.
        auto *names =
            new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(names, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::check);
        bus.connect(watcherService, watcherPath, watcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
    }
#if QT_CONFIG(xcb)
    // An XEmbed tray announces itself only to clients that listen on the
    // root window; asking now and then is simpler and costs one round trip.
    if (x11Connection()) {
        xembedPoll_.setInterval(2000);
        connect(&xembedPoll_, &QTimer::timeout, this, &TrayHostWatcher::check);
        xembedPoll_.start();
    }
#endif
}

bool TrayHostWatcher::canWatch()
{
#if QT_CONFIG(xcb)
    if (x11Connection()) {
        return true;
    }
#endif
    return QDBusConnection::sessionBus().isConnected() && QGuiApplication::platformName() != u"offscreen";
}

bool TrayHostWatcher::statusNotifierHostAvailable()
{
    return statusNotifierHostRegistered();
}

bool TrayHostWatcher::hostAvailable() const
{
    return statusNotifierHostRegistered() || xembedTrayPresent();
}

void TrayHostWatcher::check()
{
    if (reported_ || !hostAvailable()) {
        return;
    }
    reported_ = true;
    xembedPoll_.stop();
    Q_EMIT hostAppeared();
}

} // namespace platform
