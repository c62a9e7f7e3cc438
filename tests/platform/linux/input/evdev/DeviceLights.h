#pragma once

// A keyboard's lights as the tests set and read them on its device node.

#include <QFile>
#include <QString>

#include <linux/input.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vmtest {

// Sets an LED as the display server does: an LED event written to the node.
inline void setLed(const QString &node, int led, bool on)
{
    const int fd = ::open(QFile::encodeName(node).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    input_event events[2] = {};
    events[0].type = EV_LED;
    events[0].code = static_cast<__u16>(led);
    events[0].value = on ? 1 : 0;
    events[1].type = EV_SYN;
    [[maybe_unused]] const ssize_t written = ::write(fd, events, sizeof events);
    ::close(fd);
}

inline bool capsLockLed(const QString &node)
{
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned long lit[(LED_CNT + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
    const bool read = ::ioctl(fd, EVIOCGLED(sizeof lit), lit) >= 0;
    ::close(fd);
    return read && (lit[0] >> LED_CAPSL) & 1u;
}

} // namespace vmtest
