#pragma once

#include "platform/linux/watchdog/WatchdogMessage.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace platform {

// The program's side of the watchdog helper (quellpad-watchdog, installed
// next to the program), for either input backend: starts it, arms it while
// input is held and answers its pings from the main loop, which is the
// proof it waits for. A helper that has gone away is started again the next
// time it is needed, and one that went while input was held at once.
class WatchdogProcess final : public QObject {
    Q_OBJECT

public:
    // Starts the helper; null when it cannot be found or started.
    static std::shared_ptr<WatchdogProcess> start();
    ~WatchdogProcess() override;

    // Input is held by the X server's grabs: `connection` belongs to its X
    // connection, the locks are the keyboard's when it took them.
    // `windows`, here and below: an X resource of the connection the
    // program's windows are on, which go with the grabs when the helper
    // frees input (0: none). False when no helper runs and none could be
    // started again.
    bool armX11(std::uint32_t connection, std::uint8_t lockedModifiers, std::uint8_t lockedGroup,
                std::uint32_t windows);
    // These devices are held; false also when the descriptors could not
    // be passed.
    bool armEvdev(const std::vector<int> &descriptors, std::uint32_t windows = 0);
    void disarm();
    // Handles what the helper has said so far, without waiting.
    void readPending();

    // Where the helper is looked for: next to the running program first.
    static QString helperPath();

Q_SIGNALS:
    // The helper freed input because this program did not answer.
    void freed();

private:
    struct Hold {
        WatchdogMessage message;
        std::vector<int> descriptors;
    };

    WatchdogProcess() = default;
    bool arm(const Hold &hold);
    bool spawn();
    void stopHelper();
    void readHelper();
    bool send(const WatchdogMessage &message, const std::vector<int> &descriptors = {});

    int socket_ = -1;
    pid_t pid_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::optional<Hold> armed_;
};

} // namespace platform
