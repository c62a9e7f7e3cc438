#include "platform/linux/desktop/DBusScreenSaverWatcher.h"

namespace platform {

DBusScreenSaverWatcher::DBusScreenSaverWatcher(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent)
{
    // The well-known name is also the interface. The object path is left
    // open: KDE announces on /ScreenSaver as well as /org/freedesktop/ScreenSaver,
    // and the name alone already says who may speak.
    const QString names[] = {QStringLiteral("org.freedesktop.ScreenSaver"),
                             QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.xfce.ScreenSaver")};
    QDBusConnection bus(sessionBus);
    for (const QString &name : names)
        bus.connect(name, QString(), name, QStringLiteral("ActiveChanged"), this,
                    SLOT(onActiveChanged(bool)));
}

void DBusScreenSaverWatcher::onActiveChanged(bool active)
{
    if (active)
        Q_EMIT started();
}

} // namespace platform
