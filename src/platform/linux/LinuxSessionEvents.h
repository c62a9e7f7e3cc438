#pragma once

#include "platform/desktop.h"

#include <QString>

#include <array>
#include <vector>

namespace platform {

class DBusScreenSaverWatcher;
class LogindSession;
class ScreenParametersWatcher;
class SleepInhibitor;
class X11ScreenSaverWatcher;

// The session's notifications, gathered from logind on the system bus, the
// screen savers on the session bus, the X server's saver and Qt's screens.
// Each bus gets a connection of its own, opened when the object is made; a bus
// that cannot be reached leaves its notifications silent.
class LinuxSessionEvents final : public SessionEvents {
public:
    LinuxSessionEvents();
    ~LinuxSessionEvents() override;
    LinuxSessionEvents(const LinuxSessionEvents &) = delete;
    LinuxSessionEvents &operator=(const LinuxSessionEvents &) = delete;

    void addObserver(SessionNotification notification, std::function<void()> observer) override;
    void setDelaysSleep(bool delay) override;

private:
    void deliver(SessionNotification notification);

    static constexpr std::size_t kNotificationCount =
        static_cast<std::size_t>(SessionNotification::ScreenParametersChanged) + 1;
    std::array<std::vector<std::function<void()>>, kNotificationCount> observers_;

    QString systemBusName_;
    QString sessionBusName_;
    std::unique_ptr<LogindSession> logind_;
    std::unique_ptr<SleepInhibitor> inhibitor_;
    std::unique_ptr<DBusScreenSaverWatcher> screenSaver_;
    std::unique_ptr<X11ScreenSaverWatcher> xScreenSaver_;
    std::unique_ptr<ScreenParametersWatcher> screens_;
};

} // namespace platform
