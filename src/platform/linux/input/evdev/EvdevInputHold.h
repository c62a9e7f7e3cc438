#pragma once

#include "platform/input.h"
#include "platform/linux/input/evdev/EvdevDevice.h"
#include "platform/linux/input/evdev/EvdevDeviceMonitor.h"
#include "platform/linux/input/evdev/EvdevKeyDecoder.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace platform {

class WatchdogProcess;

// The hold below the display server: an exclusive grab (EVIOCGRAB) of every
// keyboard and pointing device the kernel has, so that no compositor, X
// server or program sees a key, click or motion, raw or not, and no lock or
// layout changes, while the hold is enabled. Taken all or nothing; a device
// plugged in meanwhile is taken at once, one unplugged is let go. The kernel
// drops a grab with the last descriptor of its open file, so a killed
// program frees input at once; a stopped or hung one is freed by the
// watchdog helper, which holds duplicates of the descriptors.
class EvdevInputHold final : public QObject, public InputHold {
    Q_OBJECT

public:
    // Null when no keymap can be made: no key could be decoded, so the
    // unlock word could never be typed. `windows`: an X resource of the
    // program's windows, which the watchdog takes off the screens when it
    // frees input (0: none).
    static std::unique_ptr<EvdevInputHold> create(std::shared_ptr<WatchdogProcess> watchdog,
                                                  const EvdevSessionKeymap &keymap = {},
                                                  std::uint32_t windows = 0);
    ~EvdevInputHold() override;

    // Takes every device; false when one could not be taken within about a
    // second (nothing stays taken then). `failure` says why. While a key or
    // button is down (the Return that started cleaning, say) the devices
    // are taken only once it is up, or after about a second: the hold is
    // enabled meanwhile and comes back at once. What the devices bring goes
    // to the handler.
    bool activate(InputHandler handler);
    HoldFailure failure() const { return failure_; }

    void release() override { setEnabled(false); }
    bool takeAgain() override;

    // The Caps Lock LED of these keyboards; none when no keyboard shows one.
    static std::optional<bool> capsLockLed(const QStringList &nodes);
    // The same of the held keyboards, read on its own descriptors.
    std::optional<bool> heldCapsLockLed() const;
    // Sets the Caps Lock LED of these keyboards.
    static void setCapsLockLed(const QStringList &nodes, bool on);
    bool isHolding() const { return enabled_ && !held_.empty(); }
    // The watchdog gave input back while this program stood still, or the
    // devices could not be taken after the wait for held keys; the hold
    // takes nothing again since.
    bool wasFreed() const override { return freed_; }

    // The devices held now (their nodes), for tests and the watchdog.
    QStringList heldDevices() const;

Q_SIGNALS:
    // The hold is being destroyed; `freed`: its input had been given back by
    // the watchdog, not by the program.
    void ended(bool freed);

private:
    struct Held;

    EvdevInputHold() = default;
    void setEnabled(bool enabled);
    // Takes the devices now, or once no key is held; false when they could
    // not be taken.
    bool beginTaking();
    void checkHeldKeys();
    void stopWaitingForKeys();
    bool takeAll();
    void releaseAll();
    // Opens and grabs one device plugged in while the hold is enabled.
    void takeAdded(const QString &node, int attemptsLeft);
    void dropRemoved(const QString &node);
    void drop(Held *held);
    Held *find(const QString &node) const;
    bool holds(const Held *held) const;
    // Enables the hold under the watchdog's eye; false (and nothing held)
    // when no helper can watch.
    bool watchOver();
    bool rearmWatchdog();
    void watchdogFreed();

    void readDevice(Held *held);
    void handleEvent(Held *held, const input_event &event);
    void deliver(std::uint32_t type);
    void deliverKey(std::uint32_t type, std::uint16_t code);
    std::uint32_t motionType() const;

    std::shared_ptr<WatchdogProcess> watchdog_;
    std::unique_ptr<EvdevDeviceMonitor> monitor_;
    std::unique_ptr<EvdevKeyDecoder> decoder_;
    std::vector<std::unique_ptr<Held>> held_;
    // While keys are held at the start: the devices, open but not taken,
    // whose keys are looked at, and the timer that looks.
    std::vector<std::unique_ptr<EvdevDevice>> watchedKeys_;
    QTimer *keyWait_ = nullptr;
    std::chrono::steady_clock::time_point keyWaitEnd_;
    InputHandler handler_;
    HoldFailure failure_ = HoldFailure::other;
    // False once the hold is being destroyed, or its activation failed.
    bool valid_ = true;
    bool enabled_ = false;
    // The watchdog helper holds copies of this hold's descriptors.
    bool watched_ = false;
    bool freed_ = false;
    std::uint32_t windows_ = 0;
    // Mouse buttons held down, bit n for button n (left 1, right 2, middle 3…).
    unsigned buttons_ = 0;
};

} // namespace platform
