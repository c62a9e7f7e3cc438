#pragma once

#include "platform/linux/input/evdev/EvdevWatchdogMessage.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace platform {

// The program's side of the evdev watchdog helper (quellpad-evdev-watchdog,
// installed next to the program): starts it, hands it duplicates of the
// held devices' descriptors while a tap holds them and answers its pings
// from the main loop, which is the proof it waits for. A helper that has
// gone away is started again the next time it is needed.
class EvdevWatchdogProcess final : public QObject {
    Q_OBJECT

public:
    // Starts the helper; null when it cannot be found or started.
    static std::shared_ptr<EvdevWatchdogProcess> start();
    ~EvdevWatchdogProcess() override;

    // The tap holds these devices; false when no helper runs and none could
    // be started again, or the descriptors could not be passed. `windows`:
    // an X resource of the program's windows, which go with the grabs when
    // the helper frees input (0: none).
    bool arm(const std::vector<int> &descriptors, std::uint32_t windows = 0);
    void disarm();
    bool isArmed() const { return armed_.has_value(); }
    // Handles what the helper has said so far, without waiting.
    void readPending();
    pid_t helperPid() const { return pid_; }

    // Where the helper is looked for: next to the running program first.
    static QString helperPath();

Q_SIGNALS:
    // The helper released the grabs because this program did not answer.
    void freed();

private:
    EvdevWatchdogProcess() = default;
    bool spawn();
    void stopHelper();
    void readHelper();
    bool send(const EvdevWatchdogMessage &message, const std::vector<int> &descriptors = {});

    int socket_ = -1;
    pid_t pid_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::optional<std::vector<int>> armed_;
    std::uint32_t windows_ = 0;
};

} // namespace platform
