#pragma once

#include <QDBusConnection>
#include <QObject>

namespace platform {

// The session's screen savers and lockers (freedesktop, GNOME, Xfce) saying
// that they have come on. Each counts only from the current owner of its name.
class DBusScreenSaverWatcher final : public QObject {
    Q_OBJECT
public:
    explicit DBusScreenSaverWatcher(const QDBusConnection &sessionBus, QObject *parent = nullptr);

Q_SIGNALS:
    void started();

private Q_SLOTS:
    void onActiveChanged(bool active);
};

} // namespace platform
