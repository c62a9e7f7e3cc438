#pragma once

#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <array>
#include <vector>

namespace platform {

class DBusScreenSaverWatcher;
class LogindSession;
class ScreenParametersWatcher;

// The session's notifications, gathered from logind on the system bus, the
// screen savers on the session bus and Qt's screens; the display server's
// own sources (the X server's saver) are added by the backend that knows it.
// Each bus gets a connection of its own, opened when the first observer is
// added or the sleep delay is first asked for (both before any cleaning can
// start), not when the object is made: that happens before the status item
// is shown, and logind's look-ups wait on the system bus. A bus that cannot
// be reached leaves its notifications silent.
//
// The sleep delay is a logind delay lock on sleep and power-off: while its
// descriptor is open, logind waits (up to its InhibitDelayMaxSec) before
// going down, which gives the program time to hand the keyboard back. It is
// only ever taken when asked for, never again on its own after a sleep.
class LinuxSessionEvents final : public SessionEvents {
public:
    LinuxSessionEvents();
    ~LinuxSessionEvents() override;
    LinuxSessionEvents(const LinuxSessionEvents &) = delete;
    LinuxSessionEvents &operator=(const LinuxSessionEvents &) = delete;

    void addObserver(SessionNotification notification, std::function<void()> observer) override;
    void setDelaysSleep(bool delay) override;

    // Kept until the events go; it reports through deliver().
    void addDisplaySource(std::unique_ptr<QObject> source);
    void deliver(SessionNotification notification);

private:
    void listenToBuses();
    // Asking logind does not block: the lock is held once its reply is in,
    // and a reply that comes after the lock was given up is closed at once.
    void askForSleepDelay();

    static constexpr std::size_t notificationCount =
        static_cast<std::size_t>(SessionNotification::ScreenParametersChanged) + 1;
    std::array<std::vector<std::function<void()>>, notificationCount> observers_;

    bool listening_ = false;
    QString systemBusName_;
    QString sessionBusName_;
    std::unique_ptr<LogindSession> logind_;
    QDBusConnection systemBus_{QString()};
    bool wantsSleepDelay_ = false;
    bool sleepDelayAsked_ = false;
    QDBusUnixFileDescriptor sleepDelay_;
    // The context of logind's replies: none is handled once the events are
    // gone, and none keeps the bus open then.
    std::unique_ptr<QObject> replies_ = std::make_unique<QObject>();
    std::unique_ptr<DBusScreenSaverWatcher> screenSaver_;
    std::vector<std::unique_ptr<QObject>> displaySources_;
    std::unique_ptr<ScreenParametersWatcher> screens_;
};

} // namespace platform
