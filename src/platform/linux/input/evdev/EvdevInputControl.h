#pragma once

#include "platform/input.h"
#include "platform/linux/input/evdev/EvdevKeyDecoder.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QProcess;

namespace platform {

class EvdevEventTap;
class EvdevWatchdogProcess;

// Input control below the display server, for sessions an X11 grab cannot
// hold (Wayland): the kernel's keyboard and pointing devices are taken
// exclusively while a tap is enabled. What the display server knows (the
// shielding level of windows, the cursor's look, the seat's keymap) comes
// from its own backend, handed in as `display`; the pointer needs no
// holding, since nothing above the kernel hears the devices while they are
// taken.
class EvdevInputControl final : public QObject, public InputControl {
    Q_OBJECT

public:
    // What the display server's backend does for this one: may be null,
    // then shades are ordinary windows, the cursor stays as it is and keys
    // are read with the keymap the environment or the system names.
    class Display {
    public:
        virtual ~Display() = default;
        virtual void setShieldingLevel(QWidget &window) = 0;
        // The shield is mapped above every other window.
        virtual bool isShielding(const QWidget &window) = 0;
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

    std::unique_ptr<EventTap> tapCreate(TapCallback callback, void *userInfo) override;
    TapFailure tapFailure() const override { return tapFailure_; }
    void tapEnable(EventTap &tap, bool enable) override;
    std::unique_ptr<TapSource> createRunLoopSource(EventTap &tap) override;
    void addToMainRunLoop(TapSource &source) override;
    void removeFromMainRunLoop(TapSource &source) override;
    void invalidate(EventTap &tap) override;
    bool tapWasFreed(EventTap &tap) const override;

    // Caps Lock is read from the keyboards' LEDs, which the display server
    // sets. While the devices are held nothing above the kernel sees a Caps
    // Lock press, so the display server's lock never changes and setting it
    // does nothing. What can go wrong is a light, which the kernel sets when
    // a grab ends: once the program has given input back, setting it sets
    // the LED of every keyboard.
    std::uint32_t openHIDSystem() override;
    void getCapsLockState(std::uint32_t connection, bool *on) override;
    void setCapsLockState(std::uint32_t connection, bool on) override;

    // True when every keyboard and pointing device can be opened for
    // reading and writing, which is all a grab needs. No device is grabbed
    // to ask: a grab, however short, could take a key from the display
    // server.
    bool isProcessTrusted() override;
    // When not trusted, asks the system for the permission: pkexec runs
    // quellpad-input-access, which writes Quellpad's udev rule after the
    // system has asked for an administrator's password. Returns at once;
    // the guide's poll sees the access when udev has applied the rule. A
    // refused password changes nothing.
    bool isProcessTrustedWithPrompt() override;
    // The helper pkexec is asked to run: the installed one, else the one
    // beside the program (a build tree, a portable copy); empty when none.
    static QString accessHelperPath();

    void associateMouseAndCursorPosition(bool associated) override;
    void hideCursor() override;
    void unhideCursor() override;
    void setShieldingLevel(QWidget &window) override;
    // Without a display server's backend shades are ordinary windows: shown
    // is all that can be known.
    bool isShielding(const QWidget &window) override;

private:
    // What a tap would find: every device open to this user, one that is
    // not for lack of permission, or nothing a lock could be kept with.
    enum class Access { granted, denied, unusable };
    static Access access();
    std::shared_ptr<EvdevWatchdogProcess> watchdog();

    std::unique_ptr<Display> display_;
    std::shared_ptr<EvdevWatchdogProcess> watchdog_;
    QPointer<QProcess> asking_;
    // The latest tap: while it holds the keyboards, their lights are read
    // on its descriptors rather than by opening every device again.
    QPointer<EvdevEventTap> tap_;
    TapFailure tapFailure_ = TapFailure::other;
    // The latest tap ended freed by the watchdog, not by the program.
    bool givenBack_ = false;
};

} // namespace platform
