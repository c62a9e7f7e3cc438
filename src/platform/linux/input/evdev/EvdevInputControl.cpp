#include "platform/linux/input/evdev/EvdevInputControl.h"

#include "platform/linux/helperprocess/HelperProgram.h"
#include "platform/linux/input/evdev/EvdevDevice.h"
#include "platform/linux/input/evdev/EvdevDeviceMonitor.h"
#include "platform/linux/input/evdev/EvdevInputHold.h"
#include "platform/linux/watchdog/WatchdogProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace platform {

namespace {

// The keyboards' lights through the control, which knows whether a hold
// holds them; the devices are opened when asked, so nothing stays open.
class EvdevCapsLock final : public CapsLock {
public:
    explicit EvdevCapsLock(EvdevInputControl &control) : control_(&control) {}
    bool isOn() override { return control_ && control_->capsLockLed(); }
    void set(bool on) override
    {
        if (control_)
            control_->setCapsLockLed(on);
    }

private:
    QPointer<EvdevInputControl> control_;
};

} // namespace

// The zero timer fires once the event loop runs, and with `this` as its context it is dropped if
// the object is destroyed first.
EvdevInputControl::EvdevInputControl(std::unique_ptr<Display> display) : display_(std::move(display))
{
    // The helper is started while idle, so that starting to clean only has
    // to take the devices.
    QTimer::singleShot(0, this, [this] { watchdog(); });
}

EvdevInputControl::~EvdevInputControl() = default;

std::shared_ptr<WatchdogProcess> EvdevInputControl::watchdog()
{
    if (!watchdog_)
        watchdog_ = WatchdogProcess::start();
    return watchdog_;
}

std::unique_ptr<InputHold> EvdevInputControl::holdInput(InputHandler handler)
{
    holdFailure_ = HoldFailure::other;
    givenBack_ = false;
    if (!handler)
        return nullptr;
    // Input held with nobody to free it if this program stops is worse than
    // no lock at all.
    std::shared_ptr<WatchdogProcess> guard = watchdog();
    if (!guard)
        return nullptr;
    // The keymap of this moment is the one the unlock word is typed in.
    std::unique_ptr<EvdevInputHold> hold =
        EvdevInputHold::create(guard, display_ ? display_->keymap() : EvdevSessionKeymap{},
                               display_ ? display_->windowsResource() : 0);
    if (!hold)
        return nullptr;
    if (!hold->activate(std::move(handler))) {
        holdFailure_ = hold->failure();
        return nullptr;
    }
    hold_ = hold.get();
    connect(hold.get(), &EvdevInputHold::ended, this, [this](bool freed) { givenBack_ = freed; });
    return hold;
}

std::unique_ptr<CapsLock> EvdevInputControl::openCapsLock()
{
    return std::make_unique<EvdevCapsLock>(*this);
}

bool EvdevInputControl::capsLockLed() const
{
    if (hold_ && hold_->isHolding())
        return hold_->heldCapsLockLed().value_or(false);
    QStringList nodes;
    for (const EvdevDeviceMonitor::Entry &entry : EvdevDeviceMonitor().devices())
        nodes.append(entry.node);
    return EvdevInputHold::capsLockLed(nodes).value_or(false);
}

void EvdevInputControl::setCapsLockLed(bool on) const
{
    // A held keyboard's light cannot have changed, and one set now would
    // be carried past the release as if the display server had set it. Once
    // the watchdog has given input back, the display server has had the
    // keyboards (a Caps Lock pressed since is its own), and a light set to
    // the state of the start would show a lock it does not have.
    if ((hold_ && (hold_->isHolding() || hold_->wasFreed())) || (!hold_ && givenBack_))
        return;
    QStringList nodes;
    for (const EvdevDeviceMonitor::Entry &entry : EvdevDeviceMonitor().devices())
        nodes.append(entry.node);
    EvdevInputHold::setCapsLockLed(nodes, on);
}

// Stops at the first device that rules a lock out, so with several such devices their order
// decides between denied and unusable. For example, a keyboard that opens followed by a mouse that
// is not permitted gives denied, although a keyboard was found.
EvdevInputControl::Access EvdevInputControl::access()
{
    bool keyboard = false;
    for (const EvdevDeviceMonitor::Entry &entry : EvdevDeviceMonitor().devices()) {
        EvdevDevice device(entry.node);
        switch (device.open()) {
        case EvdevDevice::Open::opened:
            keyboard = keyboard || device.capabilities().keyboard;
            break;
        // A device that has vanished since it was listed does not count against the rest.
        case EvdevDevice::Open::gone:
            break;
        case EvdevDevice::Open::notPermitted:
            // A refused node matters only if it may be an input device; others are passed over.
            if (entry.maybeInput)
                return Access::denied;
            break;
        case EvdevDevice::Open::failed:
            if (entry.maybeInput)
                return Access::unusable;
            break;
        }
    }
    // Without a keyboard no unlock word could be typed.
    return keyboard ? Access::granted : Access::unusable;
}

bool EvdevInputControl::hasInputPermission()
{
    return access() == Access::granted;
}

void EvdevInputControl::promptForInputPermission()
{
    // Only a permission can be asked for.
    if (access() != Access::denied)
        return;
    // One question at a time: a second click while the password dialog is
    // up does not stack another.
    if (asking_)
        return;
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const QString helper = accessHelperPath();
    if (pkexec.isEmpty() || helper.isEmpty())
        return;
    auto *process = new QProcess(this);
    process->setProgram(pkexec);
    process->setArguments({helper});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    asking_ = process;
    process->start();
}

QString EvdevInputControl::accessHelperPath()
{
#ifdef QUELLPAD_INPUT_ACCESS_PATH
    const QString installed = QStringLiteral(QUELLPAD_INPUT_ACCESS_PATH);
    if (QFileInfo(installed).isExecutable())
        return installed;
#endif
    // A portable copy's beside its program; an install under another prefix
    // than the configured one has it where that install put the helpers.
    return findHelperProgram(QStringLiteral("quellpad-input-access"), {});
}

void EvdevInputControl::setCursorHidden(bool hidden)
{
    if (display_)
        display_->setCursorHidden(hidden);
}

} // namespace platform
