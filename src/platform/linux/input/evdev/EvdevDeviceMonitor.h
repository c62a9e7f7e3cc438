#pragma once

#include <QList>
#include <QObject>
#include <QString>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace platform {

// The kernel's input event devices as udev knows them: the ones there now,
// and, once watching, each one plugged in or unplugged. udev announces a
// device after it has set the node's permissions, so a device it announces
// can be opened as soon as it can be opened at all.
class EvdevDeviceMonitor final : public QObject {
    Q_OBJECT

public:
    EvdevDeviceMonitor();
    ~EvdevDeviceMonitor() override;

    struct Entry {
        QString node; // /dev/input/eventN
        // udev calls it a keyboard or a pointing device, or has not
        // classified it: what decides for a device that cannot be opened.
        bool maybeInput = true;
    };
    // Every input event device present, in udev's order.
    QList<Entry> devices() const;
    // Follows hot-plug from now on (on the main loop); false without udev.
    bool watch();

Q_SIGNALS:
    void deviceAdded(const QString &node);
    void deviceRemoved(const QString &node);

private:
    void readMonitor();

    udev *udev_ = nullptr;
    udev_monitor *monitor_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace platform
