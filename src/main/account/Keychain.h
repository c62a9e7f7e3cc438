#pragma once

// The sign-in token in the user's secret store: one item per server key,
// selected by the application's id and that key. Holds no state; every
// failure of the store reads as "no token".

#include <QString>

#include <optional>

namespace platform {
class SecretStore;
}

namespace Keychain {

// What selects the item of one server key.
struct Query {
    QString service;
    QString account;
};

Query query(const QString &account);

// The stored token, or no value when there is none, the store cannot be read,
// or the stored bytes are not valid UTF-8.
std::optional<QString> read(platform::SecretStore &store, const QString &account);

// Replaces the token: removes the old item, then adds the UTF-8 bytes of
// value. True when the add succeeded; on false the old token is gone as well.
bool save(platform::SecretStore &store, const QString &value, const QString &account);

} // namespace Keychain
