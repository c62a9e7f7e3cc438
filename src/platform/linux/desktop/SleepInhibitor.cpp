#include "platform/linux/desktop/SleepInhibitor.h"

#include "platform/linux/desktop/Logind.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

SleepInhibitor::SleepInhibitor(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent), bus_(systemBus)
{
}

void SleepInhibitor::setHeld(bool held)
{
    wanted_ = held;
    if (!held) {
        lock_ = QDBusUnixFileDescriptor(); // closes our end: logind stops waiting
        return;
    }
    // Hold, release and hold again before the reply sends one request: pending_ blocks the second,
    // and the reply finds wanted_ true.
    if (!lock_.isValid() && !pending_)
        request();
}

void SleepInhibitor::request()
{
    QDBusMessage call = QDBusMessage::createMethodCall(logind::serviceName, logind::managerPath,
                                                       logind::managerInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:shutdown") << QStringLiteral("Quellpad")
         << QStringLiteral("Restoring the keyboard before sleep") << QStringLiteral("delay");
    pending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, logind::callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *reply) {
        pending_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> lock = *reply;
        // A refused or failed request is not retried: cleaning goes on, only
        // without the head start before sleep.
        if (wanted_ && !lock.isError())
            lock_ = lock.value();
        reply->deleteLater();
    });
}

} // namespace platform
