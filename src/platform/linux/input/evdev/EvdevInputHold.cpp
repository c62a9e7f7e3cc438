#include "platform/linux/input/evdev/EvdevInputHold.h"

#include "platform/linux/watchdog/WatchdogProcess.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace platform {

namespace {

// One event as the hold hands it to the handler: its type number and,
// for keys, the key's characters in the active layout and in the Latin one,
// decoded only when asked for in the decoder's state of the moment the key
// was read.
class EvdevInputEvent final : public InputEvent {
public:
    explicit EvdevInputEvent(std::uint32_t type) : type_(type) {}
    EvdevInputEvent(std::uint32_t type, const EvdevKeyDecoder &decoder, std::uint16_t code)
        : type_(type), decoder_(&decoder), code_(code)
    {
    }

    std::uint32_t type() const override { return type_; }
    QString charactersIgnoringModifiers() const override
    {
        if (!characters_)
            characters_ = decoder_ ? decoder_->charactersIgnoringModifiers(code_) : QString();
        return *characters_;
    }
    QString latinCharacters() const override
    {
        if (!latin_)
            latin_ = decoder_ ? decoder_->latinCharacters(code_) : QString();
        return *latin_;
    }

private:
    std::uint32_t type_;
    const EvdevKeyDecoder *decoder_ = nullptr;
    std::uint16_t code_ = 0;
    mutable std::optional<QString> characters_;
    mutable std::optional<QString> latin_;
};

using namespace std::chrono_literals;

// How long a device another program holds (a screen locker letting go, a
// remapper starting) is waited for, and how often it is asked for again:
// the same patience as the X11 grabs.
constexpr auto devicePatience = 1000ms;
constexpr auto deviceRetryPause = 15ms;
// How long keys held at the start are waited for, and how often they are
// looked at: as long as a device held elsewhere, in steps short enough that
// a release is followed at once and the main loop runs between them.
constexpr auto keyPatience = 1000ms;
constexpr auto keyPollPause = 10ms;
constexpr int addedDeviceAttempts = static_cast<int>(devicePatience / deviceRetryPause);

constexpr unsigned leftButton = 1u << 0;
constexpr unsigned rightButton = 1u << 1;

bool isKeyboardKey(std::uint16_t code)
{
    // Below the button ranges, and the keys numbered after them.
    return code < BTN_MISC || (code >= KEY_OK && code < BTN_DPAD_UP) ||
           (code >= KEY_ALS_TOGGLE && code < BTN_TRIGGER_HAPPY);
}

// The mouse's buttons, and a pen's: bit n-1 for the n-th.
std::optional<unsigned> buttonBit(std::uint16_t code)
{
    if (code >= BTN_LEFT && code <= BTN_TASK)
        return 1u << (code - BTN_LEFT);
    if (code == BTN_STYLUS || code == BTN_STYLUS2 || code == BTN_STYLUS3)
        return 1u << (8 + code - BTN_STYLUS);
    return std::nullopt;
}

} // namespace

struct EvdevInputHold::Held {
    explicit Held(const QString &node) : device(node) {}
    EvdevDevice device;
    QSocketNotifier *notifier = nullptr;
    // What the current report of the device (up to its SYN_REPORT) holds.
    bool moved = false;
    bool scrolled = false;
    // The kernel's buffer overflowed: what comes until the next report is
    // a fragment.
    bool dropping = false;
};

std::unique_ptr<EvdevInputHold> EvdevInputHold::create(std::shared_ptr<WatchdogProcess> watchdog,
                                                       const EvdevSessionKeymap &keymap,
                                                       std::uint32_t windows)
{
    std::unique_ptr<EvdevInputHold> hold(new EvdevInputHold);
    hold->watchdog_ = std::move(watchdog);
    hold->windows_ = windows;
    hold->decoder_ = std::make_unique<EvdevKeyDecoder>(keymap);
    if (!hold->decoder_->isReady())
        return nullptr;
    hold->monitor_ = std::make_unique<EvdevDeviceMonitor>();
    // Watching before the devices are counted: none plugged in between is missed.
    hold->monitor_->watch();
    EvdevInputHold *self = hold.get();
    connect(self->monitor_.get(), &EvdevDeviceMonitor::deviceAdded, self,
            [self](const QString &node) { self->takeAdded(node, addedDeviceAttempts); });
    connect(self->monitor_.get(), &EvdevDeviceMonitor::deviceRemoved, self, &EvdevInputHold::dropRemoved);
    if (self->watchdog_)
        connect(self->watchdog_.get(), &WatchdogProcess::freed, self, &EvdevInputHold::watchdogFreed);
    return hold;
}

EvdevInputHold::~EvdevInputHold()
{
    enabled_ = false;
    valid_ = false;
    stopWaitingForKeys();
    releaseAll();
    Q_EMIT ended(freed_);
}

bool EvdevInputHold::activate(InputHandler handler)
{
    if (!valid_ || enabled_)
        return false;
    handler_ = std::move(handler);
    if (!beginTaking()) {
        valid_ = false;
        return false;
    }
    return true;
}

bool EvdevInputHold::beginTaking()
{
    // A key down when the grab begins has its release read by the grab
    // alone: the display server keeps it pressed, repeating, and drops its
    // next press as a second press of a key it thinks is down. So the
    // devices are taken once every key is up, as a person lets go of the
    // Return that chose to start.
    std::vector<std::unique_ptr<EvdevDevice>> devices;
    bool keyDown = false;
    bool unopened = false;
    for (const EvdevDeviceMonitor::Entry &entry : monitor_->devices()) {
        auto device = std::make_unique<EvdevDevice>(entry.node);
        const EvdevDevice::Open open = device->open();
        if (open == EvdevDevice::Open::notPermitted || open == EvdevDevice::Open::failed)
            unopened = unopened || entry.maybeInput;
        if (open != EvdevDevice::Open::opened || !device->isInput())
            continue;
        keyDown = keyDown || device->hasKeyDown();
        devices.push_back(std::move(device));
    }
    // Nothing held, or a device that cannot be taken anyway: taken at once,
    // so that whatever failure comes is told now.
    if (!keyDown || unopened)
        return takeAll() && watchOver();
    enabled_ = true;
    watchedKeys_ = std::move(devices);
    keyWaitEnd_ = std::chrono::steady_clock::now() + keyPatience;
    keyWait_ = new QTimer(this);
    keyWait_->setInterval(keyPollPause);
    connect(keyWait_, &QTimer::timeout, this, &EvdevInputHold::checkHeldKeys);
    keyWait_->start();
    return true;
}

void EvdevInputHold::checkHeldKeys()
{
    if (!enabled_) {
        stopWaitingForKeys();
        return;
    }
    const bool keyDown = std::any_of(watchedKeys_.cbegin(), watchedKeys_.cend(),
                                     [](const auto &device) { return device->hasKeyDown(); });
    // A key that stays down (a book on the keyboard, a key that sticks) is
    // left held for the display server: waiting on would leave the keyboard
    // typing under the shade for as long, and such a key does not come up
    // by itself.
    if (keyDown && std::chrono::steady_clock::now() < keyWaitEnd_)
        return;
    stopWaitingForKeys();
    enabled_ = false;
    if (takeAll() && watchOver())
        return;
    // Held elsewhere meanwhile, or gone: the lock cannot hold input, and to
    // the user it ends, as when the watchdog frees it.
    freed_ = true;
    deliver(HoldSwitchedOff);
}

void EvdevInputHold::stopWaitingForKeys()
{
    if (keyWait_) {
        keyWait_->stop();
        // It may be the one being served right now.
        keyWait_->deleteLater();
        keyWait_ = nullptr;
    }
    watchedKeys_.clear();
}

bool EvdevInputHold::watchOver()
{
    enabled_ = true;
    // Input held with nobody to free it if this program stops is worse than
    // no lock at all.
    if (!watchdog_ || rearmWatchdog())
        return true;
    enabled_ = false;
    releaseAll();
    return false;
}

bool EvdevInputHold::takeAll()
{
    failure_ = HoldFailure::other;
    const auto deadline = std::chrono::steady_clock::now() + devicePatience;
    std::vector<std::unique_ptr<Held>> taken;
    bool keyboard = false;
    // On any failure `taken` goes, and with its descriptors every grab.
    for (const EvdevDeviceMonitor::Entry &entry : monitor_->devices()) {
        auto held = std::make_unique<Held>(entry.node);
        switch (held->device.open()) {
        case EvdevDevice::Open::opened:
            break;
        case EvdevDevice::Open::gone:
            continue;
        case EvdevDevice::Open::notPermitted:
            // A keyboard left to the display server would type on.
            if (!entry.maybeInput)
                continue;
            failure_ = HoldFailure::notPermitted;
            return false;
        case EvdevDevice::Open::failed:
            if (!entry.maybeInput)
                continue;
            return false;
        }
        if (!held->device.isInput())
            continue;
        EvdevDevice::Grab grab;
        while ((grab = held->device.grab()) == EvdevDevice::Grab::busy &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(deviceRetryPause);
        switch (grab) {
        case EvdevDevice::Grab::taken:
            break;
        case EvdevDevice::Grab::gone:
            continue;
        case EvdevDevice::Grab::busy:
            failure_ = HoldFailure::inputHeld;
            return false;
        case EvdevDevice::Grab::failed:
            return false;
        }
        keyboard = keyboard || held->device.capabilities().keyboard;
        taken.push_back(std::move(held));
    }
    // Without a keyboard the unlock word could not be typed.
    if (!keyboard)
        return false;

    // The locks as the display server last showed them on the keyboards.
    bool capsLock = false;
    bool numLock = false;
    for (const auto &held : taken) {
        if (!held->device.capabilities().keyboard)
            continue;
        capsLock = capsLock || held->device.capsLockLed().value_or(false);
        numLock = numLock || held->device.numLockLed().value_or(false);
    }
    decoder_->reset(capsLock, numLock);
    buttons_ = 0;
    held_ = std::move(taken);
    for (const auto &held : held_) {
        // What was queued before the grab reached the display server too.
        input_event stale[64];
        int count = 0;
        while (held->device.read(stale, 64, &count) && count > 0) {
        }
        Held *raw = held.get();
        raw->notifier = new QSocketNotifier(raw->device.descriptor(), QSocketNotifier::Read, this);
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readDevice(raw); });
    }
    return true;
}

void EvdevInputHold::releaseAll()
{
    // The helper is shared: only the hold it watches for tells it to stop.
    if (watchdog_ && watched_)
        watchdog_->disarm();
    watched_ = false;
    std::vector<EvdevDevice *> devices;
    for (const auto &held : held_) {
        if (held->notifier) {
            held->notifier->setEnabled(false);
            // It may be the one being served right now.
            held->notifier->deleteLater();
        }
        devices.push_back(&held->device);
    }
    EvdevDevice::release(devices);
    held_.clear();
}

void EvdevInputHold::setEnabled(bool enabled)
{
    if (!valid_)
        return;
    if (!enabled) {
        enabled_ = false;
        stopWaitingForKeys();
        releaseAll();
        return;
    }
    // Input the watchdog gave back stays given back: to the user cleaning
    // ended when the shades went.
    if (enabled_ || freed_)
        return;
    beginTaking();
}

bool EvdevInputHold::takeAgain()
{
    setEnabled(true);
    return !freed_;
}

void EvdevInputHold::takeAdded(const QString &node, int attemptsLeft)
{
    // While keys are waited for nothing is taken yet; the taking that ends
    // the wait finds this device with the others.
    if (!valid_ || !enabled_ || keyWait_ || find(node))
        return;
    auto held = std::make_unique<Held>(node);
    if (held->device.open() != EvdevDevice::Open::opened || !held->device.isInput())
        return;
    switch (held->device.grab()) {
    case EvdevDevice::Grab::taken:
        break;
    case EvdevDevice::Grab::busy:
        // Someone else took it first: asked again until they let go.
        if (attemptsLeft > 0) {
            QTimer::singleShot(
                deviceRetryPause, this, [this, node, attemptsLeft] { takeAdded(node, attemptsLeft - 1); });
        }
        return;
    case EvdevDevice::Grab::gone:
    case EvdevDevice::Grab::failed:
        return;
    }
    Held *raw = held.get();
    raw->notifier = new QSocketNotifier(raw->device.descriptor(), QSocketNotifier::Read, this);
    connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readDevice(raw); });
    held_.push_back(std::move(held));
    rearmWatchdog();
}

void EvdevInputHold::dropRemoved(const QString &node)
{
    if (Held *held = find(node))
        drop(held);
}

void EvdevInputHold::drop(Held *held)
{
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->get() != held)
            continue;
        if (held->notifier) {
            held->notifier->setEnabled(false);
            held->notifier->deleteLater();
        }
        held_.erase(it);
        rearmWatchdog();
        return;
    }
}

EvdevInputHold::Held *EvdevInputHold::find(const QString &node) const
{
    for (const auto &held : held_)
        if (held->device.node() == node)
            return held.get();
    return nullptr;
}

bool EvdevInputHold::holds(const Held *held) const
{
    for (const auto &candidate : held_)
        if (candidate.get() == held)
            return true;
    return false;
}

QStringList EvdevInputHold::heldDevices() const
{
    QStringList nodes;
    for (const auto &held : held_)
        nodes.append(held->device.node());
    return nodes;
}

bool EvdevInputHold::rearmWatchdog()
{
    if (!watchdog_ || !enabled_)
        return true;
    std::vector<int> descriptors;
    for (const auto &held : held_)
        descriptors.push_back(held->device.descriptor());
    watched_ = watchdog_->armEvdev(descriptors, windows_);
    return watched_;
}

void EvdevInputHold::watchdogFreed()
{
    if (!enabled_ || !watched_)
        return;
    watched_ = false;
    // The helper released the grabs and took the shades away while this
    // program stood still: to the user cleaning has ended. The handler
    // hears the hold was switched off, finds it freed and ends it here too;
    // the hold takes nothing again.
    enabled_ = false;
    freed_ = true;
    for (const auto &held : held_) {
        if (held->notifier) {
            held->notifier->setEnabled(false);
            held->notifier->deleteLater();
        }
    }
    held_.clear();
    deliver(HoldSwitchedOff);
}

std::optional<bool> EvdevInputHold::capsLockLed(const QStringList &nodes)
{
    std::optional<bool> on;
    for (const QString &node : nodes) {
        EvdevDevice device(node);
        if (device.open() != EvdevDevice::Open::opened || !device.capabilities().keyboard)
            continue;
        if (const std::optional<bool> led = device.capsLockLed())
            on = on.value_or(false) || *led;
    }
    return on;
}

std::optional<bool> EvdevInputHold::heldCapsLockLed() const
{
    std::optional<bool> on;
    for (const auto &held : held_) {
        if (!held->device.capabilities().keyboard)
            continue;
        if (const std::optional<bool> led = held->device.capsLockLed())
            on = on.value_or(false) || *led;
    }
    return on;
}

void EvdevInputHold::setCapsLockLed(const QStringList &nodes, bool on)
{
    for (const QString &node : nodes) {
        EvdevDevice device(node);
        if (device.open() == EvdevDevice::Open::opened && device.capabilities().keyboard)
            device.setCapsLockLed(on);
    }
}

void EvdevInputHold::readDevice(Held *held)
{
    if (!enabled_ || !valid_)
        return;
    const QPointer<EvdevInputHold> alive(this);
    // Running again after a stop, the helper's "freed" is heard before the
    // input that waited beside it: that reached everyone once the grabs had
    // ended, and is no key of the lock's.
    if (watched_ && watchdog_) {
        watchdog_->readPending();
        if (!alive || !enabled_ || !holds(held))
            return;
    }
    input_event events[64];
    for (;;) {
        int count = 0;
        if (!held->device.read(events, 64, &count)) {
            // Unplugged, perhaps in the middle of a report: it is simply let go.
            drop(held);
            return;
        }
        for (int i = 0; i < count; ++i) {
            handleEvent(held, events[i]);
            if (!alive || !enabled_ || !holds(held))
                return;
        }
        if (count < 64)
            return;
    }
}

void EvdevInputHold::handleEvent(Held *held, const input_event &event)
{
    switch (event.type) {
    case EV_SYN:
        if (event.code == SYN_DROPPED) {
            held->dropping = true;
            held->moved = held->scrolled = false;
        } else if (event.code == SYN_REPORT) {
            const bool moved = held->moved && !held->dropping;
            const bool scrolled = held->scrolled && !held->dropping;
            held->moved = held->scrolled = held->dropping = false;
            const QPointer<EvdevInputHold> alive(this);
            if (moved)
                deliver(motionType());
            if (scrolled && alive && enabled_)
                deliver(ScrollWheel);
        }
        return;
    case EV_KEY:
        break;
    case EV_REL:
        if (held->dropping)
            return;
        if (event.code == REL_X || event.code == REL_Y)
            held->moved = true;
        else if (event.code == REL_WHEEL || event.code == REL_HWHEEL || event.code == REL_WHEEL_HI_RES ||
                 event.code == REL_HWHEEL_HI_RES)
            held->scrolled = true;
        return;
    case EV_ABS:
        if (held->dropping || !held->device.capabilities().pointer)
            return;
        if (event.code == ABS_X || event.code == ABS_Y || event.code == ABS_MT_POSITION_X ||
            event.code == ABS_MT_POSITION_Y)
            held->moved = true;
        return;
    default:
        return;
    }

    // A key or a button. Each is told at once, as its press or release comes.
    const std::uint16_t code = event.code;
    if (const std::optional<unsigned> bit = buttonBit(code)) {
        if (event.value == 2)
            return;
        const bool down = event.value == 1;
        if (down)
            buttons_ |= *bit;
        else
            buttons_ &= ~*bit;
        if (*bit == leftButton)
            deliver(down ? LeftMouseDown : LeftMouseUp);
        else if (*bit == rightButton)
            deliver(down ? RightMouseDown : RightMouseUp);
        else
            deliver(down ? OtherMouseDown : OtherMouseUp);
        return;
    }
    if (!isKeyboardKey(code))
        return;
    const bool modifier = decoder_->isModifierKey(code);
    const QPointer<EvdevInputHold> alive(this);
    switch (event.value) {
    case 1:
        // Read in the state before the key, as a display server reads keys.
        deliverKey(modifier ? FlagsChanged : KeyDown, code);
        if (alive)
            decoder_->noteKey(code, true);
        break;
    case 2:
        // The kernel's auto-repeat: a key held down types again.
        if (!modifier)
            deliverKey(KeyDown, code);
        break;
    case 0:
        deliverKey(KeyUp, code);
        if (alive)
            decoder_->noteKey(code, false);
        break;
    default:
        break;
    }
}

std::uint32_t EvdevInputHold::motionType() const
{
    if (buttons_ & leftButton)
        return LeftMouseDragged;
    if (buttons_ & rightButton)
        return RightMouseDragged;
    if (buttons_)
        return OtherMouseDragged;
    return MouseMoved;
}

void EvdevInputHold::deliver(std::uint32_t type)
{
    EvdevInputEvent event(type);
    // A copy: the handler may end the hold, and with it the one it holds.
    const InputHandler handler = handler_;
    handler(type, event);
}

void EvdevInputHold::deliverKey(std::uint32_t type, std::uint16_t code)
{
    EvdevInputEvent event(type, *decoder_, code);
    // Nothing read from a grab can go back into the stream: swallowed
    // either way.
    const InputHandler handler = handler_;
    handler(type, event);
}

} // namespace platform
