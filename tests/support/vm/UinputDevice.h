#pragma once

#include <QByteArray>
#include <QString>

#include <linux/input.h>

#include <chrono>
#include <memory>

namespace vmtest {

// A kernel input device made through uinput, as a plugged-in keyboard or
// mouse would be: the kernel gives it an evdev node, udev announces it. It
// goes away (unplugged) with the object.
class UinputDevice {
public:
    enum class Kind { keyboard, mouse, touchpad };

    // Null when uinput cannot be opened or the device not made; waits until
    // its node exists.
    static std::unique_ptr<UinputDevice> create(Kind kind, const QByteArray &name);
    ~UinputDevice();

    // /dev/input/eventN
    QString node() const { return node_; }
    QString sysname() const { return sysname_; }

    void send(int type, int code, int value);
    void sync() { send(EV_SYN, SYN_REPORT, 0); }
    void key(int code, bool down);
    void tapKey(int code);
    // Letters and digits of a US layout, one tap each; Shift for capitals.
    void type(const QString &text);
    void move(int dx, int dy);
    void click(int button);
    void scroll(int steps);

    // Unplugs the device now.
    void destroy();

private:
    UinputDevice() = default;
    int fd_ = -1;
    QString node_;
    QString sysname_;
};

// The evdev key code of a letter or digit on a US layout; 0 for others.
int keyCodeOf(QChar c);

// A second reader of one device (standing in for the display server): counts
// what it reads.
class DeviceReader {
public:
    explicit DeviceReader(const QString &node);
    ~DeviceReader();
    bool isOpen() const { return fd_ >= 0; }
    // Reads for up to `wait` (or until `enough` have come), returns how many
    // key, button, motion and scroll events (not the sync reports) arrived.
    int countEvents(std::chrono::milliseconds wait, int enough = 0);
    // Reads until the first such event, for up to `wait`; whether one came.
    bool hearsAny(std::chrono::milliseconds wait) { return countEvents(wait, 1) > 0; }
    // Takes the device for itself, as another program holding it would.
    bool grab(bool take);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace vmtest
