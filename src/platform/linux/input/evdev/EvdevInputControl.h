#pragma once

#include "platform/input.h"
#include "platform/linux/input/evdev/EvdevKeyDecoder.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QProcess;

namespace platform {

class EvdevInputHold;
class WatchdogProcess;

// Input control below the display server, for sessions an X11 grab cannot
// hold (Wayland): the kernel's keyboard and pointing devices are taken
// exclusively while a hold lasts. What the display server knows (the
// cursor's look, the seat's keymap) comes from its own backend, handed in as
// `display`; the pointer needs no holding, since nothing above the kernel
// hears the devices while they are taken.
class EvdevInputControl final : public QObject, public InputControl {
    Q_OBJECT

public:
    // What the display server's backend does for this one: may be null,
    // then the cursor stays as it is and keys are read with the keymap the
    // environment or the system names.
    class Display {
    public:
        virtual ~Display() = default;
        virtual void setCursorHidden(bool hidden) = 0;
        // The seat's keymap and layout as the display server has them now;
        // empty when it tells none.
        virtual EvdevSessionKeymap keymap() = 0;
        // An X resource of the connection the program's windows live on,
        // handed to the watchdog, which takes those windows off the screens
        // when it frees input; 0 when there is none.
        virtual std::uint32_t windowsResource() { return 0; }
    };

    explicit EvdevInputControl(std::unique_ptr<Display> display = nullptr);
    ~EvdevInputControl() override;

    std::unique_ptr<InputHold> holdInput(InputHandler handler) override;
    HoldFailure holdFailure() const override { return holdFailure_; }

    // Caps Lock is read from the keyboards' LEDs, which the display server
    // sets. While the devices are held nothing above the kernel sees a Caps
    // Lock press, so the display server's lock never changes and setting it
    // does nothing. What can go wrong is a light, which the kernel sets when
    // a grab ends: once the program has given input back, setting it sets
    // the LED of every keyboard.
    std::unique_ptr<CapsLock> openCapsLock() override;
    bool capsLockLed() const;
    void setCapsLockLed(bool on) const;

    // True when every keyboard and pointing device can be opened for
    // reading and writing, which is all a grab needs. No device is grabbed
    // to ask: a grab, however short, could take a key from the display
    // server.
    bool hasInputPermission() override;
    // When not permitted, asks the system for the permission: pkexec runs
    // quellpad-input-access, which writes Quellpad's udev rule after the
    // system has asked for an administrator's password. Returns at once;
    // the guide's poll sees the access when udev has applied the rule. A
    // refused password changes nothing.
    void promptForInputPermission() override;
    // The helper pkexec is asked to run: the installed one, else the one
    // beside the program (a build tree, a portable copy); empty when none.
    static QString accessHelperPath();

    void keepPointerStill(bool) override {}
    void setCursorHidden(bool hidden) override;

private:
    // What a hold would find: every device open to this user, one that is
    // not for lack of permission, or nothing a lock could be kept with.
    enum class Access { granted, denied, unusable };
    static Access access();
    std::shared_ptr<WatchdogProcess> watchdog();

    std::unique_ptr<Display> display_;
    std::shared_ptr<WatchdogProcess> watchdog_;
    QPointer<QProcess> asking_;
    // The latest hold: while it holds the keyboards, their lights are read
    // on its descriptors rather than by opening every device again.
    QPointer<EvdevInputHold> hold_;
    HoldFailure holdFailure_ = HoldFailure::other;
    // The latest hold ended freed by the watchdog, not by the program.
    bool givenBack_ = false;
};

} // namespace platform
