#include "platform/linux/desktop/LinuxSessionEvents.h"

#include "platform/linux/desktop/DBusScreenSaverWatcher.h"
#include "platform/linux/desktop/Logind.h"
#include "platform/linux/desktop/LogindSession.h"
#include "platform/linux/desktop/ScreenParametersWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace platform {

namespace {

// A private connection per object and bus: it reads the bus address when it is
// made, and closing it drops every subscription of this object at once.
QDBusConnection openBus(QDBusConnection::BusType type, const QString &name)
{
    return QDBusConnection::connectToBus(type, name);
}

QString uniqueName(const char *bus)
{
    static int serial = 0;
    return QStringLiteral("quellpad-session-events-%1-%2").arg(QLatin1String(bus)).arg(++serial);
}

} // namespace

LinuxSessionEvents::LinuxSessionEvents()
    : systemBusName_(uniqueName("system")), sessionBusName_(uniqueName("session"))
{
    screens_ = std::make_unique<ScreenParametersWatcher>();
    QObject::connect(screens_.get(), &ScreenParametersWatcher::changed, screens_.get(),
                     [this] { deliver(SessionNotification::ScreenParametersChanged); });
}

void LinuxSessionEvents::listenToBuses()
{
    if (std::exchange(listening_, true))
        return;
    const QDBusConnection systemBus = openBus(QDBusConnection::SystemBus, systemBusName_);
    if (systemBus.isConnected()) {
        logind_ = std::make_unique<LogindSession>(systemBus);
        systemBus_ = systemBus;
        QObject::connect(
            logind_.get(), &LogindSession::willSleep, logind_.get(),
            [this] { deliver(SessionNotification::WillSleep); });
        QObject::connect(
            logind_.get(), &LogindSession::willPowerOff, logind_.get(),
            [this] { deliver(SessionNotification::WillPowerOff); });
        QObject::connect(
            logind_.get(), &LogindSession::locked, logind_.get(),
            [this] { deliver(SessionNotification::ScreenIsLocked); });
        QObject::connect(logind_.get(), &LogindSession::resignedActive, logind_.get(),
                         [this] { deliver(SessionNotification::SessionDidResignActive); });
    }

    const QDBusConnection sessionBus = openBus(QDBusConnection::SessionBus, sessionBusName_);
    if (sessionBus.isConnected()) {
        screenSaver_ = std::make_unique<DBusScreenSaverWatcher>(sessionBus);
        // A screen saver coming on is one event, reported as the saver's start
        // only. Lockers that also lock the screen announce that through
        // logind's Lock, and the program ends cleaning for either; reporting
        // the same signal twice would only run those observers twice.
        QObject::connect(screenSaver_.get(), &DBusScreenSaverWatcher::started, screenSaver_.get(),
                         [this] { deliver(SessionNotification::ScreensaverDidStart); });
    }
}

LinuxSessionEvents::~LinuxSessionEvents()
{
    screens_.reset();
    displaySources_.clear();
    screenSaver_.reset();
    replies_.reset();
    sleepDelay_ = QDBusUnixFileDescriptor();
    logind_.reset();
    systemBus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(sessionBusName_);
    QDBusConnection::disconnectFromBus(systemBusName_);
}

void LinuxSessionEvents::addObserver(SessionNotification notification, std::function<void()> observer)
{
    listenToBuses();
    observers_[static_cast<std::size_t>(notification)].push_back(std::move(observer));
}

void LinuxSessionEvents::setDelaysSleep(bool delay)
{
    listenToBuses();
    wantsSleepDelay_ = delay;
    if (!delay) {
        sleepDelay_ = QDBusUnixFileDescriptor(); // closes our end: logind stops waiting
        return;
    }
    if (systemBus_.isConnected() && !sleepDelay_.isValid() && !sleepDelayAsked_)
        askForSleepDelay();
}

void LinuxSessionEvents::askForSleepDelay()
{
    QDBusMessage call = QDBusMessage::createMethodCall(logind::serviceName, logind::managerPath,
                                                       logind::managerInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:shutdown") << QStringLiteral("Quellpad")
         << QStringLiteral("Restoring the keyboard before sleep") << QStringLiteral("delay");
    sleepDelayAsked_ = true;
    auto *watcher =
        new QDBusPendingCallWatcher(systemBus_.asyncCall(call, logind::callTimeoutMs), replies_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, replies_.get(),
                     [this](QDBusPendingCallWatcher *reply) {
                         sleepDelayAsked_ = false;
                         const QDBusPendingReply<QDBusUnixFileDescriptor> lock = *reply;
                         // A refused or failed request is not retried: cleaning goes on, only
                         // without the head start before sleep.
                         if (wantsSleepDelay_ && !lock.isError())
                             sleepDelay_ = lock.value();
                         reply->deleteLater();
                     });
}

void LinuxSessionEvents::addDisplaySource(std::unique_ptr<QObject> source)
{
    displaySources_.push_back(std::move(source));
}

void LinuxSessionEvents::deliver(SessionNotification notification)
{
    auto &observers = observers_[static_cast<std::size_t>(notification)];
    // By index and by copy: an observer may add observers while it runs.
    for (std::size_t i = 0; i < observers.size(); ++i) {
        const std::function<void()> observer = observers[i];
        observer();
    }
}

} // namespace platform
