#pragma once

#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// The light or dark preference the desktop states through the freedesktop
// portal (org.freedesktop.appearance color-scheme: 1 dark, 2 light, anything
// else none). Read once, asynchronously, then kept up to date from the
// portal's SettingChanged signal; only the current owner of the portal's name
// is listened to. A portal that is missing, or never answers, leaves no
// preference; nothing here ever waits for it.
class PortalAppearance final : public QObject, public Appearance {
    Q_OBJECT
public:
    explicit PortalAppearance(const QDBusConnection &sessionBus, int readTimeoutMs = 5000,
                              QObject *parent = nullptr);

    std::optional<bool> prefersDark() const override;
    void addObserver(std::function<void()> observer) override;

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void note(std::optional<bool> dark);

    QDBusConnection bus_;
    std::optional<bool> dark_;
    // Once a change has been heard, the first read's answer is older news.
    bool heardChange_ = false;
    std::vector<std::function<void()>> observers_;
};

} // namespace platform
