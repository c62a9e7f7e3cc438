#pragma once

#include <linux/input.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <vector>

namespace platform {

namespace evdevlights {

constexpr unsigned bitsPerLong = sizeof(unsigned long) * CHAR_BIT;
constexpr unsigned words = (LED_CNT + bitsPerLong - 1) / bitsPerLong;

// The lights a device has and which of them are lit.
struct Lights {
    unsigned long present[words] = {};
    unsigned long lit[words] = {};
    bool known = false;
};

inline Lights read(int fd)
{
    Lights lights;
    lights.known = ::ioctl(fd, EVIOCGBIT(EV_LED, sizeof lights.present), lights.present) >= 0 &&
                   ::ioctl(fd, EVIOCGLED(sizeof lights.lit), lights.lit) >= 0;
    return lights;
}

inline void write(int fd, const Lights &lights)
{
    if (!lights.known)
        return;
    input_event events[LED_CNT + 1] = {};
    int count = 0;
    for (unsigned led = 0; led < LED_CNT; ++led) {
        if (!((lights.present[led / bitsPerLong] >> (led % bitsPerLong)) & 1u))
            continue;
        events[count].type = EV_LED;
        events[count].code = static_cast<__u16>(led);
        events[count].value = (lights.lit[led / bitsPerLong] >> (led % bitsPerLong)) & 1u;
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

} // namespace evdevlights

// Ends the grabs (EVIOCGRAB 0) of these devices and leaves their lights as
// they were. Ending a grab restarts the kernel's other handlers of the
// device, and the console's keyboard handler then sets the lights of every
// keyboard not grabbed at that moment to its own locks, which need not be
// the display server's. Nothing changed those while the devices were held,
// so the lights they showed are put back, on every device once all grabs
// have ended: put back after each release, the lights of the keyboards let
// go before would be undone by the next one's. Used by the hold and by the
// watchdog helper, which both end grabs on the same open files.
inline void releaseGrabsKeepingLights(const std::vector<int> &fds)
{
    std::vector<evdevlights::Lights> lights;
    lights.reserve(fds.size());
    for (int fd : fds)
        lights.push_back(evdevlights::read(fd));
    for (int fd : fds)
        ::ioctl(fd, EVIOCGRAB, 0);
    for (std::size_t i = 0; i < fds.size(); ++i)
        evdevlights::write(fds[i], lights[i]);
}

inline void releaseGrabKeepingLights(int fd)
{
    releaseGrabsKeepingLights({fd});
}

} // namespace platform
