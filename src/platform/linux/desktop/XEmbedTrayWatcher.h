#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

namespace platform {

// Tells when an XEmbed system tray is on the X display: the owner of the
// selection _NET_SYSTEM_TRAY_S<screen>, as the system tray protocol names it.
// Qt docks its tray icon into one by itself, and into a restarted one.
class XEmbedTrayWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Watches on Qt's own connection; without one it never reports.
    explicit XEmbedTrayWatcher(QObject *parent = nullptr);
    ~XEmbedTrayWatcher() override;

    // Qt runs on X11, so a tray could dock the icon.
    static bool canWatch();
    // Asked after the watcher exists, this misses no tray: one that comes
    // later is reported by appeared().
    bool trayPresent() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // Once, when a tray takes the selection after the watcher was created.
    void appeared();

private:
    void check();
    void announce();
    void stopWatching();

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    // XFixes' event for a new owner of a selection; 0 without XFixes.
    std::uint8_t ownerChangeEvent_ = 0;
    bool watching_ = false;
    // Only where the server cannot tell of a new owner.
    QTimer poll_;
};

} // namespace platform
