#pragma once

#include <QString>

#include <linux/input.h>

#include <optional>
#include <vector>

namespace platform {

// One of the kernel's input devices (/dev/input/eventN) that a person types
// or points with. What it is comes from the device itself (which event types
// and codes it can send), so it is known without udev's classification.
class EvdevDevice {
public:
    enum class Open { opened, notPermitted, gone, failed };

    // Which kinds of input a device sends, from its capability bits.
    struct Capabilities {
        bool keyboard = false; // letter keys
        bool pointer = false;  // buttons with relative or absolute axes, wheels, touchpads
        bool capsLockLed = false;
        bool numLockLed = false;
    };

    explicit EvdevDevice(QString node) : node_(std::move(node)) {}
    ~EvdevDevice();
    EvdevDevice(const EvdevDevice &) = delete;
    EvdevDevice &operator=(const EvdevDevice &) = delete;

    Open open();
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    const QString &node() const { return node_; }
    const Capabilities &capabilities() const { return capabilities_; }
    // A keyboard or a pointing device: what the hold takes.
    bool isInput() const { return capabilities_.keyboard || capabilities_.pointer; }

    // EVIOCGRAB: while held, every event of the device comes to this
    // descriptor alone. EBUSY: another descriptor holds it.
    enum class Grab { taken, busy, gone, failed };
    Grab grab();
    void release();
    // Ends the grabs of all these at once, the keyboards' lights kept as
    // they were on each (see releaseGrabsKeepingLights).
    static void release(const std::vector<EvdevDevice *> &devices);
    bool isGrabbed() const { return grabbed_; }

    // The Caps Lock LED as the display server last set it; none when unknown.
    std::optional<bool> capsLockLed() const;
    std::optional<bool> numLockLed() const;
    // Lights the Caps Lock LED, or puts it out; false where there is none.
    bool setCapsLockLed(bool on);

    // A key or a mouse button of the device is down now (EVIOCGKEY), as the
    // kernel last heard from it; touches and tools are not counted.
    bool hasKeyDown() const;

    // Reads what is queued; false when the device has gone away.
    bool read(input_event *events, int capacity, int *count);

    // The capabilities of a device opened elsewhere.
    static Capabilities capabilitiesOf(int fd);

private:
    std::optional<bool> led(int code, bool present) const;

    QString node_;
    int fd_ = -1;
    bool grabbed_ = false;
    Capabilities capabilities_;
};

} // namespace platform
