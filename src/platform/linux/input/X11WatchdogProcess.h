#pragma once

#include "platform/linux/input/X11LockState.h"
#include "platform/linux/input/X11WatchdogMessage.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

// The program's side of the watchdog helper (quellpad-watchdog, installed
// next to the program): starts it, arms it while a tap holds input and
// answers its pings from the main loop, which is the proof it waits for. A
// helper that has gone away is started again the next time it is needed.
class X11WatchdogProcess final : public QObject {
    Q_OBJECT

public:
    // Starts the helper; null when it cannot be found or started.
    static std::shared_ptr<X11WatchdogProcess> start();
    ~X11WatchdogProcess() override;

    // The tap holds input; `resource` belongs to its X connection, `windows`
    // to the one the program's windows are on (0: none to take away).
    // False when no helper runs and none could be started again.
    bool arm(std::uint32_t resource, X11LockState locksAtStart, std::uint32_t windows);
    void disarm();
    bool isArmed() const { return armed_.has_value(); }

    // Where the helper is looked for: next to the running program first.
    static QString helperPath();

private:
    X11WatchdogProcess() = default;
    bool spawn();
    void stopHelper();
    void readHelper();
    bool send(const X11WatchdogMessage &message);

    int socket_ = -1;
    pid_t pid_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::optional<X11WatchdogMessage> armed_;
};

} // namespace platform
