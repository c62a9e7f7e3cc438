#pragma once

#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

namespace platform {

// Tells when an XEmbed system tray is on the X display: the owner of the
// selection _NET_SYSTEM_TRAY_S<screen>, as the system tray protocol names it.
// Qt docks its tray icon into one by itself, and into a restarted one.
class XEmbedTrayWatcher : public QObject {
    Q_OBJECT

public:
    // Watches on Qt's own connection; without one it never reports.
    explicit XEmbedTrayWatcher(QObject *parent = nullptr);

    // Qt runs on X11, so a tray could dock the icon.
    static bool canWatch();
    bool trayPresent() const;

Q_SIGNALS:
    // Once, when a tray is first seen after the watcher was created.
    void appeared();

private:
    void check();

    xcb_connection_t *connection_ = nullptr;
    QTimer poll_;
};

} // namespace platform
