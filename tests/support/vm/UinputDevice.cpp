/*
 * Makes virtual input devices through /dev/uinput, feeds them events, and reads device nodes back
 * to count what arrives. Creation follows the order uinput needs: declare every capability, set
 * identity and name, create the device, then wait for its node under /dev/input. The typing,
 * moving and clicking helpers all end in send() followed by a sync report, which closes the packet
 * for readers. Both classes own one file descriptor, with -1 meaning closed, and closing it ends
 * the virtual device or the reader's hold on a node.
 */
#include "UinputDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <linux/uinput.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vmtest {

namespace {

bool setBit(int fd, unsigned long request, int bit)
{
    return ::ioctl(fd, request, bit) == 0;
}

// The kernel puts the event node's directory below the device's own: input12 containing event7
// gives /dev/input/event7. The result is empty while evdev has not bound the device yet.
QString findNode(const QString &sysname)
{
    const QDir input(QStringLiteral("/sys/devices/virtual/input/") + sysname);
    const QStringList events = input.entryList({QStringLiteral("event*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (events.isEmpty())
        return {};
    return QStringLiteral("/dev/input/") + events.first();
}

} // namespace

// Every early return drops the half-made object, whose destructor closes the descriptor, so no
// path here needs its own cleanup.
std::unique_ptr<UinputDevice> UinputDevice::create(Kind kind, const QByteArray &name)
{
    std::unique_ptr<UinputDevice> device(new UinputDevice);
    device->fd_ = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (device->fd_ < 0)
        return nullptr;
    const int fd = device->fd_;
    // The first failure makes ok false and skips the remaining requests; it is tested once, before
    // the device is created. Capabilities cannot be added after that point.
    bool ok = setBit(fd, UI_SET_EVBIT, EV_KEY) && setBit(fd, UI_SET_EVBIT, EV_SYN);
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1209;
    switch (kind) {
    case Kind::keyboard:
        ok = ok && setBit(fd, UI_SET_EVBIT, EV_LED) && setBit(fd, UI_SET_LEDBIT, LED_CAPSL) &&
             setBit(fd, UI_SET_LEDBIT, LED_NUML);
        // Declares codes 1 to 255, all below the button range. An event with an undeclared code
        // would be dropped by the kernel.
        for (int code = KEY_ESC; code < BTN_MISC; ++code)
            ok = ok && setBit(fd, UI_SET_KEYBIT, code);
        setup.id.product = 0x0001;
        break;
    case Kind::mouse:
        ok = ok && setBit(fd, UI_SET_EVBIT, EV_REL) && setBit(fd, UI_SET_RELBIT, REL_X) &&
             setBit(fd, UI_SET_RELBIT, REL_Y) && setBit(fd, UI_SET_RELBIT, REL_WHEEL) &&
             setBit(fd, UI_SET_KEYBIT, BTN_LEFT) && setBit(fd, UI_SET_KEYBIT, BTN_RIGHT) &&
             setBit(fd, UI_SET_KEYBIT, BTN_MIDDLE);
        setup.id.product = 0x0002;
        break;
    case Kind::touchpad: {
        ok = ok && setBit(fd, UI_SET_EVBIT, EV_ABS) && setBit(fd, UI_SET_KEYBIT, BTN_LEFT) &&
             setBit(fd, UI_SET_KEYBIT, BTN_TOUCH) && setBit(fd, UI_SET_KEYBIT, BTN_TOOL_FINGER) &&
             setBit(fd, UI_SET_PROPBIT, INPUT_PROP_POINTER);
        for (int axis : {ABS_X, ABS_Y}) {
            uinput_abs_setup abs{};
            abs.code = static_cast<__u16>(axis);
            // The minimum stays 0 from the initialiser. With 10 units per millimetre, a range of
            // 1000 describes a pad 100 mm wide and high.
            abs.absinfo.maximum = 1000;
            abs.absinfo.resolution = 10;
            ok = ok && setBit(fd, UI_SET_ABSBIT, axis) && ::ioctl(fd, UI_ABS_SETUP, &abs) == 0;
        }
        setup.id.product = 0x0003;
        break;
    }
    }
    // The struct is zeroed and the last byte is never written, so a longer name is cut but still
    // terminated.
    std::strncpy(setup.name, name.constData(), UINPUT_MAX_NAME_SIZE - 1);
    if (!ok || ::ioctl(fd, UI_DEV_SETUP, &setup) != 0 || ::ioctl(fd, UI_DEV_CREATE) != 0)
        return nullptr;
    char sysname[64] = {};
    if (::ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0)
        return nullptr;
    device->sysname_ = QString::fromLatin1(sysname);
    // The node appears as soon as evdev has bound the device; udev tags it
    // a moment later.
    for (int i = 0; i < 200 && device->node_.isEmpty(); ++i) {
        // Up to 200 tries 10 ms apart, so about two seconds. The sysfs entry can show up before
        // the file in /dev, hence the second check; clearing node_ keeps the loop going.
        device->node_ = findNode(device->sysname_);
        if (device->node_.isEmpty() || !QFileInfo::exists(device->node_)) {
            device->node_.clear();
            QThread::msleep(10);
        }
    }
    if (device->node_.isEmpty())
        return nullptr;
    return device;
}

UinputDevice::~UinputDevice()
{
    destroy();
}

// Can be called again, also by the destructor, since fd_ is -1 after the first time. Later sends
// then do nothing, while node() and sysname() keep their old values.
void UinputDevice::destroy()
{
    if (fd_ < 0)
        return;
    ::ioctl(fd_, UI_DEV_DESTROY);
    ::close(fd_);
    fd_ = -1;
}

void UinputDevice::send(int type, int code, int value)
{
    if (fd_ < 0)
        return;
    input_event event{};
    event.type = static_cast<__u16>(type);
    event.code = static_cast<__u16>(code);
    event.value = value;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
}

void UinputDevice::key(int code, bool down)
{
    send(EV_KEY, code, down ? 1 : 0);
    sync();
}

void UinputDevice::tapKey(int code)
{
    key(code, true);
    key(code, false);
}

void UinputDevice::type(const QString &text)
{
    for (const QChar c : text) {
        const int code = keyCodeOf(c);
        // Characters without a key code are skipped without notice. "aB" becomes a tap of A, Shift
        // down, a tap of B, Shift up.
        if (!code)
            continue;
        const bool shifted = c.isUpper();
        if (shifted)
            key(KEY_LEFTSHIFT, true);
        tapKey(code);
        if (shifted)
            key(KEY_LEFTSHIFT, false);
    }
}

void UinputDevice::move(int dx, int dy)
{
    // Both axes share one report, so readers see a single diagonal step instead of two moves.
    send(EV_REL, REL_X, dx);
    send(EV_REL, REL_Y, dy);
    sync();
}

void UinputDevice::click(int button)
{
    // Buttons are EV_KEY codes like keys, so button is a code such as BTN_LEFT, not a number
    // counted from 1.
    key(button, true);
    key(button, false);
}

void UinputDevice::scroll(int steps)
{
    send(EV_REL, REL_WHEEL, steps);
    sync();
}

int keyCodeOf(QChar c)
{
    // Runs parallel to codes: the position of a letter here is the index of its key code there, so
    // both must change together.
    static const char *const rows = "qwertyuiopasdfghjklzxcvbnm";
    static const int codes[] = {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O,
                                KEY_P, KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K,
                                KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M};
    const char lower = c.toLower().toLatin1();
    // A character outside Latin-1 converts to 0, which strchr would find at the terminator, giving
    // an index past the end of codes.
    if (const char *at = lower ? std::strchr(rows, lower) : nullptr)
        return codes[at - rows];
    if (lower == '0')
        return KEY_0;
    // KEY_1 to KEY_9 are consecutive, so '3' gives KEY_1 + 2. KEY_0 comes after KEY_9 and is
    // handled on its own above.
    if (lower >= '1' && lower <= '9')
        return KEY_1 + (lower - '1');
    return 0;
}

DeviceReader::DeviceReader(const QString &node)
{
    fd_ = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

DeviceReader::~DeviceReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns -1 when the node could not be opened, which differs from 0, nothing heard. The wait is a
// total: each round polls only for what is left until the deadline.
int DeviceReader::countEvents(std::chrono::milliseconds wait, int enough)
{
    if (fd_ < 0)
        return -1;
    int count = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        input_event events[64];
        const ssize_t got = ::read(fd_, events, sizeof events);
        if (got <= 0) {
            // Nothing to read after all, so wait again. Other errors, such as the device being
            // unplugged, end the loop with the count so far.
            if (got < 0 && errno == EAGAIN)
                continue;
            break;
        }
        // A key tap arrives as press, sync, release, sync: four events, of which two count. The
        // whole batch is counted before enough is tested, so the result can exceed it.
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i) {
            const int type = events[i].type;
            if (type == EV_KEY || type == EV_REL || type == EV_ABS)
                ++count;
        }
        if (enough > 0 && count >= enough)
            break;
    }
    return count;
}

// Fails when another descriptor already holds the device. The kernel also releases a grab when the
// descriptor is closed.
bool DeviceReader::grab(bool take)
{
    return fd_ >= 0 && ::ioctl(fd_, EVIOCGRAB, take ? 1 : 0) == 0;
}

} // namespace vmtest
