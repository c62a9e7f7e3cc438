#pragma once

// A desktop panel as the tests play it: a stand-in StatusNotifierWatcher in a
// process of its own (so Qt exports the tray item over the real protocols),
// and a session-bus connection of its own that opens the item's menu
// (AboutToShow), reads it (GetLayout) and clicks its items (Event).

#include "support/TrayMenuEntry.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>

class TrayPanel : public QObject {
    Q_OBJECT

public:
    explicit TrayPanel(QObject *parent = nullptr);
    ~TrayPanel() override;

    bool isConnected() const { return bus_.isConnected(); }
    bool startWatcher();
    // What the watcher has printed so far.
    const QByteArray &watcherOutput() const { return watcherOutput_; }
    // Waits until an item registers (one not seen by an earlier call) and
    // its menu is known.
    bool waitForItem(int timeoutMs);
    const QString &itemService() const { return itemService_; }

    QDBusMessage callItem(const QString &path, const QString &interface, const QString &method,
                          const QVariantList &arguments);
    // Opens the menu as a host does and returns what it would draw (the
    // visible entries), empty when the item did not answer.
    QList<TrayMenuEntry> openMenu();
    // What a host that has not asked for changes yet would draw: the layout
    // the item last published.
    QList<TrayMenuEntry> publishedMenu();
    bool click(const QString &title);
    // Clicks without waiting for the item's answer: an item that opens a
    // modal alert answers only once the alert is dismissed.
    bool clickWithoutWaiting(const QString &title);

private:
    QProcess watcher_;
    QByteArray watcherOutput_;
    qsizetype seen_ = 0;
    QDBusConnection bus_;
    QString itemService_;
    QString menuPath_;
};
