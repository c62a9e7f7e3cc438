#include "platform/linux/desktop/PortalAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariant>

namespace platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The colour scheme in a setting's value. Read wraps the value in one variant
// more than SettingChanged does; either is unwrapped here.
std::optional<bool> schemeIn(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    switch (value.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

} // namespace

PortalAppearance::PortalAppearance(const QDBusConnection &sessionBus, int readTimeoutMs, QObject *parent)
    : QObject(parent), bus_(sessionBus)
{
    if (!bus_.isConnected())
        return;
    // Subscribed before the read is sent, so no change falls between the two.
    // Naming the service makes Qt deliver the signal only from that name's
    // current owner, followed as the owner comes and goes.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // A missing portal, an error or the time-out: no stated preference.
        if (heardChange_ || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        note(schemeIn(reply.arguments().constFirst()));
    });
}

std::optional<bool> PortalAppearance::prefersDark() const
{
    return dark_;
}

void PortalAppearance::addObserver(std::function<void()> observer)
{
    observers_.push_back(std::move(observer));
}

void PortalAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    heardChange_ = true;
    note(schemeIn(value.variant()));
}

void PortalAppearance::note(std::optional<bool> dark)
{
    if (dark == dark_)
        return;
    dark_ = dark;
    // Copied: an observer may add another.
    const auto observers = observers_;
    for (const auto &observer : observers)
        observer();
}

} // namespace platform
