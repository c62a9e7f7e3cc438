#pragma once

#include <QObject>

namespace platform {

// Tells when a panel can show a StatusNotifierItem: a host registered with
// org.kde.StatusNotifierWatcher on the session bus. Any display server's
// desktop uses it; an X11 desktop also looks for an XEmbed tray.
//
// Qt 6.4 decides once per process, when the first tray icon is created,
// whether it talks StatusNotifierItem: only if a host is registered at that
// moment, and never again. So the status item is created only once a host is
// here; from then on Qt itself re-registers the item with a restarted watcher.
class StatusNotifierHostWatcher : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifierHostWatcher(QObject *parent = nullptr);

    // Whether a session bus is there to watch (the offscreen platform counts
    // as none: nothing could ever show an item there).
    static bool canWatch();
    // A host is registered now: the tray icon Qt makes now is one, whose menu
    // the host draws.
    static bool hostAvailable();

Q_SIGNALS:
    // Each time the watcher's name or a host is registered; the listener asks
    // hostAvailable() again.
    void maybeAppeared();
};

} // namespace platform
