/*
 * Lists the input event nodes udev knows and turns its hot-plug messages into signals. devices()
 * takes a snapshot and works without watch(); calling watch() first means a device that appears
 * during the listing is still announced, though it may then turn up in both. Once watching, a
 * socket notifier calls readMonitor() on the event loop, which filters by the same name test as
 * the listing.
 */
#include "platform/linux/input/evdev/EvdevDeviceMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace platform {

namespace {

// The input subsystem also has parent devices without a node of their own; the null checks and the
// name prefix leave those out.
bool isEventNode(const char *sysname, const char *node)
{
    return sysname && node && std::strncmp(sysname, "event", 5) == 0;
}

bool isMaybeInput(udev_device *device)
{
    // Without this property udev has not classified the device, so it counts as possible input.
    // One that is classified but has none of the kinds below does not.
    if (!udev_device_get_property_value(device, "ID_INPUT"))
        return true;
    for (const char *kind : {"ID_INPUT_KEYBOARD", "ID_INPUT_MOUSE", "ID_INPUT_TOUCHPAD", "ID_INPUT_TABLET",
                             "ID_INPUT_TOUCHSCREEN", "ID_INPUT_POINTINGSTICK", "ID_INPUT_TRACKBALL"}) {
        const char *value = udev_device_get_property_value(device, kind);
        if (value && std::strcmp(value, "1") == 0)
            return true;
    }
    return false;
}

} // namespace

EvdevDeviceMonitor::EvdevDeviceMonitor() : udev_(udev_new())
{
}

EvdevDeviceMonitor::~EvdevDeviceMonitor()
{
    // The notifier goes first, because it watches a descriptor that the monitor owns.
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

QList<EvdevDeviceMonitor::Entry> EvdevDeviceMonitor::devices() const
{
    QList<Entry> nodes;
    if (!udev_)
        return nodes;
    udev_enumerate *enumerate = udev_enumerate_new(udev_);
    if (!enumerate)
        return nodes;
    udev_enumerate_add_match_subsystem(enumerate, "input");
    udev_enumerate_add_match_sysname(enumerate, "event*");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device *device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        // The device may have been unplugged between the scan and this lookup.
        if (!device)
            continue;
        const char *node = udev_device_get_devnode(device);
        // The node string belongs to the device, so it is copied into the entry before the
        // reference is dropped.
        if (isEventNode(udev_device_get_sysname(device), node))
            nodes.append({QString::fromLocal8Bit(node), isMaybeInput(device)});
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    return nodes;
}

bool EvdevDeviceMonitor::watch()
{
    if (monitor_)
        return true;
    if (!udev_)
        return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_)
        return false;
    // Set before receiving is enabled, so that the filter is in place from the first message; a
    // null devtype matches all of them.
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        // Cleared so that a later watch() tries afresh instead of taking the monitor for a running
        // one.
        monitor_ = nullptr;
        return false;
    }
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EvdevDeviceMonitor::readMonitor);
    return true;
}

void EvdevDeviceMonitor::readMonitor()
{
    // Everything queued, so one wake-up serves a burst (a dock plugged in).
    while (udev_device *device = udev_monitor_receive_device(monitor_)) {
        const char *action = udev_device_get_action(device);
        const char *node = udev_device_get_devnode(device);
        // Actions other than add, change and remove pass through without a signal.
        if (action && isEventNode(udev_device_get_sysname(device), node)) {
            const QString path = QString::fromLocal8Bit(node);
            // A change may be new permissions (a rule of the seat's): worth a try.
            if (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0)
                Q_EMIT deviceAdded(path);
            else if (std::strcmp(action, "remove") == 0)
                Q_EMIT deviceRemoved(path);
        }
        udev_device_unref(device);
    }
}

} // namespace platform
