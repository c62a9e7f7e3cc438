#pragma once

// The per-user secret store that holds the sign-in token (the keychain's
// generic passwords on macOS). Items are selected by the pair (service,
// account); at most one item exists per pair. Every call returns within a
// few seconds, whatever the store does: one it leaves unanswered that long
// has failed. The calling thread waits meanwhile.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's data; no value when there is no item or it cannot be read
    // for any reason (store locked or missing, access refused).
    virtual std::optional<QByteArray> copyMatching(const QString &service, const QString &account) = 0;
    // Removes the item when present; true when the store answered.
    virtual bool remove(const QString &service, const QString &account) = 0;
    // Adds an item readable after the user's first unlock, on this device
    // only; true when it was stored. Never falls back to a plain file.
    virtual bool add(const QString &service, const QString &account, const QByteArray &data) = 0;
};

std::unique_ptr<SecretStore> createSecretStore();

} // namespace platform
