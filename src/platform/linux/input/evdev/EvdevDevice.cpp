#include "platform/linux/input/evdev/EvdevDevice.h"

#include "platform/linux/input/evdev/EvdevGrabRelease.h"

#include <QFile>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

namespace {

constexpr std::size_t bitsPerLong = sizeof(unsigned long) * CHAR_BIT;

// Rounded up to whole longs, the unit in which the kernel fills these masks: with 64-bit longs,
// 768 bits take (768 + 63) / 64 = 12 words.
template <std::size_t Bits> struct BitSet {
    unsigned long words[(Bits + bitsPerLong - 1) / bitsPerLong] = {};
    bool test(unsigned bit) const
    {
        // The range check comes first, so a code past the end reads as unset instead of indexing
        // outside the array. With 64-bit longs, bit 70 is bit 6 of word 1.
        return bit < Bits && (words[bit / bitsPerLong] >> (bit % bitsPerLong)) & 1u;
    }
};

template <std::size_t Bits> BitSet<Bits> readBits(int fd, int type)
{
    BitSet<Bits> bits;
    // Type 0 asks for the event types themselves, another type for its codes. On failure the set
    // is empty, so a device that cannot be queried counts as neither keyboard nor pointer.
    if (::ioctl(fd, EVIOCGBIT(type, sizeof bits.words), bits.words) < 0)
        return {};
    return bits;
}

} // namespace

EvdevDevice::~EvdevDevice()
{
    close();
}

EvdevDevice::Capabilities EvdevDevice::capabilitiesOf(int fd)
{
    Capabilities capabilities;
    const auto types = readBits<EV_CNT>(fd, 0);
    if (types.test(EV_KEY)) {
        const auto keys = readBits<KEY_CNT>(fd, EV_KEY);
        // A keyboard has the letter keys (a power button or a headset's media
        // keys have not); a unlock word needs them anyway.
        capabilities.keyboard = keys.test(KEY_K) && keys.test(KEY_E) && keys.test(KEY_L) && keys.test(KEY_P);
        const bool buttons = keys.test(BTN_LEFT) || keys.test(BTN_TOUCH) || keys.test(BTN_STYLUS) ||
                             keys.test(BTN_TOOL_FINGER);
        // The axes are queried only if the device reports the event type at all.
        const bool relative = types.test(EV_REL) && [&] {
            const auto axes = readBits<REL_CNT>(fd, EV_REL);
            return axes.test(REL_X) || axes.test(REL_Y) || axes.test(REL_WHEEL) || axes.test(REL_HWHEEL);
        }();
        const bool absolute = types.test(EV_ABS) && [&] {
            const auto axes = readBits<ABS_CNT>(fd, EV_ABS);
            return axes.test(ABS_X) || axes.test(ABS_MT_POSITION_X);
        }();
        // Buttons need an axis beside them here, so a device with buttons alone is no pointer by
        // this test.
        capabilities.pointer = buttons && (relative || absolute);
    }
    // A wheel alone (a scroll knob) points too.
    if (!capabilities.pointer && types.test(EV_REL)) {
        const auto axes = readBits<REL_CNT>(fd, EV_REL);
        capabilities.pointer = axes.test(REL_X) && axes.test(REL_Y);
    }
    if (types.test(EV_LED)) {
        const auto leds = readBits<LED_CNT>(fd, EV_LED);
        capabilities.capsLockLed = leds.test(LED_CAPSL);
        capabilities.numLockLed = leds.test(LED_NUML);
    }
    return capabilities;
}

EvdevDevice::Open EvdevDevice::open()
{
    if (fd_ >= 0)
        return Open::opened;
    // Read and write, as the display server opens them: what the permission
    // gives, and what proves it.
    fd_ = ::open(QFile::encodeName(node_).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        switch (errno) {
        case EACCES:
        case EPERM:
            return Open::notPermitted;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return Open::gone;
        default:
            return Open::failed;
        }
    }
    capabilities_ = capabilitiesOf(fd_);
    return Open::opened;
}

void EvdevDevice::close()
{
    if (fd_ < 0)
        return;
    // Must come before the descriptor is closed and reset, since release() does nothing without
    // one.
    release();
    ::close(fd_);
    fd_ = -1;
}

EvdevDevice::Grab EvdevDevice::grab()
{
    if (fd_ < 0)
        return Grab::gone;
    // The kernel answers EBUSY even to the descriptor that already holds the grab, so asking twice
    // would look like another holder.
    if (grabbed_)
        return Grab::taken;
    if (::ioctl(fd_, EVIOCGRAB, 1) == 0) {
        grabbed_ = true;
        return Grab::taken;
    }
    switch (errno) {
    case EBUSY:
        return Grab::busy;
    case ENODEV:
        return Grab::gone;
    default:
        return Grab::failed;
    }
}

void EvdevDevice::release()
{
    if (fd_ < 0 || !grabbed_)
        return;
    releaseGrabKeepingLights(fd_);
    grabbed_ = false;
}

void EvdevDevice::release(const std::vector<EvdevDevice *> &devices)
{
    std::vector<int> fds;
    for (EvdevDevice *device : devices) {
        if (device->fd_ < 0 || !device->grabbed_)
            continue;
        fds.push_back(device->fd_);
        device->grabbed_ = false;
    }
    releaseGrabsKeepingLights(fds);
}

bool EvdevDevice::setCapsLockLed(bool on)
{
    if (fd_ < 0 || !capabilities_.capsLockLed)
        return false;
    input_event events[2] = {};
    events[0].type = EV_LED;
    events[0].code = LED_CAPSL;
    events[0].value = on ? 1 : 0;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    return ::write(fd_, events, sizeof events) == static_cast<ssize_t>(sizeof events);
}

std::optional<bool> EvdevDevice::capsLockLed() const
{
    return led(LED_CAPSL, capabilities_.capsLockLed);
}

std::optional<bool> EvdevDevice::numLockLed() const
{
    return led(LED_NUML, capabilities_.numLockLed);
}

std::optional<bool> EvdevDevice::led(int code, bool present) const
{
    // An empty result means unknown, which callers can tell from an LED that is off.
    if (fd_ < 0 || !present)
        return std::nullopt;
    BitSet<LED_CNT> leds;
    if (::ioctl(fd_, EVIOCGLED(sizeof leds.words), leds.words) < 0)
        return std::nullopt;
    return leds.test(static_cast<unsigned>(code));
}

bool EvdevDevice::hasKeyDown() const
{
    if (fd_ < 0)
        return false;
    BitSet<KEY_CNT> down;
    if (::ioctl(fd_, EVIOCGKEY(sizeof down.words), down.words) < 0)
        return false;
    for (unsigned code = 0; code < KEY_CNT; ++code) {
        if (!down.test(code))
            continue;
        // A finger resting on a touchpad, or a pen near its tablet, holds
        // BTN_TOUCH and a BTN_TOOL_* down; those are no keys.
        const bool touchOrTool = (code >= BTN_TOOL_PEN && code <= BTN_TOOL_QUINTTAP) || code == BTN_TOUCH ||
                                 (code >= BTN_TOOL_DOUBLETAP && code <= BTN_TOOL_QUADTAP);
        if (!touchOrTool)
            return true;
    }
    return false;
}

// True with a count of 0 means nothing is waiting or a signal interrupted the read; other errors,
// such as ENODEV after unplugging, give false. The count is in whole events: at 24 bytes each, 72
// bytes read are 3.
bool EvdevDevice::read(input_event *events, int capacity, int *count)
{
    *count = 0;
    if (fd_ < 0)
        return false;
    const ssize_t got = ::read(fd_, events, sizeof(input_event) * static_cast<std::size_t>(capacity));
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    // End of file: the device was unplugged.
    if (got == 0)
        return false;
    *count = static_cast<int>(got / static_cast<ssize_t>(sizeof(input_event)));
    return true;
}

} // namespace platform
