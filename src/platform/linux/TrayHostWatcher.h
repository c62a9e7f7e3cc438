#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// Tells when a panel can show a tray icon: a StatusNotifierItem host
// registered with org.kde.StatusNotifierWatcher on the session bus, or an
// XEmbed system tray on the X display.
//
// Qt 6.4 decides once per process, when the first tray icon is created,
// whether it talks StatusNotifierItem: only if a host is registered at that
// moment, and never again. So the status item is created only once a host is
// here; from then on Qt itself re-registers the item with a restarted watcher
// and docks into a restarted XEmbed tray.
class TrayHostWatcher : public QObject {
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);

    // False where no host could ever be found (no session bus and no X11
    // display, such as Qt's offscreen platform): waiting would be forever.
    static bool canWatch();
    bool hostAvailable() const;
    // A StatusNotifierItem host is registered now: the tray icon Qt makes
    // now is one, whose menu the host draws.
    static bool statusNotifierHostAvailable();

Q_SIGNALS:
    // Once, the first time a host is found after the watcher was created.
    void hostAppeared();

private Q_SLOTS:
    void check();

private:
    QTimer xembedPoll_;
    bool reported_ = false;
};

} // namespace platform
