#include "platform/linux/input/evdev/EvdevInputControl.h"

#include "platform/linux/helperprocess/HelperProgram.h"
#include "platform/linux/input/evdev/EvdevDevice.h"
#include "platform/linux/input/evdev/EvdevDeviceMonitor.h"
#include "platform/linux/input/evdev/EvdevEventTap.h"
#include "platform/linux/input/evdev/EvdevTapSource.h"
#include "platform/linux/input/evdev/EvdevWatchdogProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

// openHIDSystem's connection: the devices are opened when asked, so there
// is nothing to keep open; any value but 0 serves.
constexpr std::uint32_t ledConnection = 1;

} // namespace

EvdevInputControl::EvdevInputControl(std::unique_ptr<Display> display) : display_(std::move(display))
{
    // The helper is started while idle, so that starting to clean only has
    // to take the devices.
    QTimer::singleShot(0, this, [this] { watchdog(); });
}

EvdevInputControl::~EvdevInputControl() = default;

std::shared_ptr<EvdevWatchdogProcess> EvdevInputControl::watchdog()
{
    if (!watchdog_)
        watchdog_ = EvdevWatchdogProcess::start();
    return watchdog_;
}

std::unique_ptr<EventTap> EvdevInputControl::tapCreate(TapCallback callback, void *userInfo)
{
    tapFailure_ = TapFailure::other;
    givenBack_ = false;
    if (!callback)
        return nullptr;
    // Input held with nobody to free it if this program stops is worse than
    // no lock at all.
    std::shared_ptr<EvdevWatchdogProcess> guard = watchdog();
    if (!guard)
        return nullptr;
    // The keymap of this moment is the one the unlock word is typed in.
    std::unique_ptr<EvdevEventTap> tap =
        EvdevEventTap::create(guard, display_ ? display_->keymap() : EvdevSessionKeymap{},
                              display_ ? display_->windowsResource() : 0);
    if (!tap)
        return nullptr;
    if (!tap->activate(callback, userInfo)) {
        tapFailure_ = tap->failure();
        return nullptr;
    }
    tap_ = tap.get();
    return tap;
}

void EvdevInputControl::tapEnable(EventTap &tap, bool enable)
{
    if (auto *evdev = dynamic_cast<EvdevEventTap *>(&tap))
        evdev->setEnabled(enable);
}

bool EvdevInputControl::tapWasFreed(EventTap &tap) const
{
    const auto *evdev = dynamic_cast<const EvdevEventTap *>(&tap);
    return evdev && evdev->wasFreed();
}

std::unique_ptr<TapSource> EvdevInputControl::createRunLoopSource(EventTap &tap)
{
    auto *evdev = dynamic_cast<EvdevEventTap *>(&tap);
    if (!evdev)
        return nullptr;
    return std::make_unique<EvdevTapSource>(*evdev);
}

void EvdevInputControl::addToMainRunLoop(TapSource &source)
{
    if (auto *evdev = dynamic_cast<EvdevTapSource *>(&source))
        evdev->setActive(true);
}

void EvdevInputControl::removeFromMainRunLoop(TapSource &source)
{
    if (auto *evdev = dynamic_cast<EvdevTapSource *>(&source))
        evdev->setActive(false);
}

void EvdevInputControl::invalidate(EventTap &tap)
{
    if (auto *evdev = dynamic_cast<EvdevEventTap *>(&tap)) {
        givenBack_ = evdev->wasFreed();
        evdev->invalidate();
    }
}

std::uint32_t EvdevInputControl::openHIDSystem()
{
    return ledConnection;
}

void EvdevInputControl::getCapsLockState(std::uint32_t connection, bool *on)
{
    if (connection == 0 || !on)
        return;
    if (tap_ && tap_->isHolding()) {
        if (const std::optional<bool> led = tap_->heldCapsLockLed())
            *on = *led;
        return;
    }
    QStringList nodes;
    for (const EvdevDeviceMonitor::Entry &entry : EvdevDeviceMonitor().devices())
        nodes.append(entry.node);
    if (const std::optional<bool> led = EvdevEventTap::capsLockLed(nodes))
        *on = *led;
}

void EvdevInputControl::setCapsLockState(std::uint32_t connection, bool on)
{
    if (connection == 0)
        return;
    // A held keyboard's light cannot have changed, and one set now would
    // be carried past the release as if the display server had set it. Once
    // the watchdog has given input back, the display server has had the
    // keyboards (a Caps Lock pressed since is its own), and a light set to
    // the state of the start would show a lock it does not have.
    if ((tap_ && tap_->isHolding()) || givenBack_)
        return;
    QStringList nodes;
    for (const EvdevDeviceMonitor::Entry &entry : EvdevDeviceMonitor().devices())
        nodes.append(entry.node);
    EvdevEventTap::setCapsLockLed(nodes, on);
}

EvdevInputControl::Access EvdevInputControl::access()
{
    bool keyboard = false;
    for (const EvdevDeviceMonitor::Entry &entry : EvdevDeviceMonitor().devices()) {
        EvdevDevice device(entry.node);
        switch (device.open()) {
        case EvdevDevice::Open::opened:
            keyboard = keyboard || device.capabilities().keyboard;
            break;
        case EvdevDevice::Open::gone:
            break;
        case EvdevDevice::Open::notPermitted:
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

bool EvdevInputControl::isProcessTrusted()
{
    return access() == Access::granted;
}

bool EvdevInputControl::isProcessTrustedWithPrompt()
{
    const Access now = access();
    if (now == Access::granted)
        return true;
    // Only a permission can be asked for.
    if (now != Access::denied)
        return false;
    // One question at a time: a second click while the password dialog is
    // up does not stack another.
    if (asking_)
        return false;
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const QString helper = accessHelperPath();
    if (pkexec.isEmpty() || helper.isEmpty())
        return false;
    auto *process = new QProcess(this);
    process->setProgram(pkexec);
    process->setArguments({helper});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    asking_ = process;
    process->start();
    return false;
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

void EvdevInputControl::associateMouseAndCursorPosition(bool)
{
}

void EvdevInputControl::hideCursor()
{
    if (display_)
        display_->setCursorHidden(true);
}

void EvdevInputControl::unhideCursor()
{
    if (display_)
        display_->setCursorHidden(false);
}

bool EvdevInputControl::isShielding(const QWidget &window)
{
    return display_ ? display_->isShielding(window) : window.isVisible();
}

void EvdevInputControl::setShieldingLevel(QWidget &window)
{
    if (display_)
        display_->setShieldingLevel(window);
}

} // namespace platform
