#pragma once

#include <linux/input.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>

namespace platform {

// Ends a grab (EVIOCGRAB 0) and leaves the keyboard's lights as they were.
// Ending it restarts the kernel's other handlers of the device, and the
// console's keyboard handler then sets the lights to its own locks, which
// need not be the display server's; nothing changed those while the device
// was held, so the lights it showed are put back. Used by the tap and by the
// watchdog helper, which both end grabs on the same open files.
inline void releaseGrabKeepingLights(int fd)
{
    constexpr unsigned bitsPerLong = sizeof(unsigned long) * CHAR_BIT;
    unsigned long present[(LED_CNT + bitsPerLong - 1) / bitsPerLong] = {};
    unsigned long lit[(LED_CNT + bitsPerLong - 1) / bitsPerLong] = {};
    const bool lights = ::ioctl(fd, EVIOCGBIT(EV_LED, sizeof present), present) >= 0 &&
                        ::ioctl(fd, EVIOCGLED(sizeof lit), lit) >= 0;
    ::ioctl(fd, EVIOCGRAB, 0);
    if (!lights)
        return;
    input_event events[LED_CNT + 1] = {};
    int count = 0;
    for (unsigned led = 0; led < LED_CNT; ++led) {
        if (!((present[led / bitsPerLong] >> (led % bitsPerLong)) & 1u))
            continue;
        events[count].type = EV_LED;
        events[count].code = static_cast<__u16>(led);
        events[count].value = (lit[led / bitsPerLong] >> (led % bitsPerLong)) & 1u;
        ++count;
    }
    if (count == 0)
        return;
    events[count].type = EV_SYN;
    events[count].code = SYN_REPORT;
    ++count;
    [[maybe_unused]] const ssize_t written =
        ::write(fd, events, sizeof(input_event) * static_cast<unsigned>(count));
}

} // namespace platform
