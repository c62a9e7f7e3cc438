#pragma once

// The secret store on the freedesktop Secret Service (GNOME Keyring, KWallet
// and others), through libsecret, loaded at the first access: one item per
// (service, account) pair in the default collection. The calls are
// synchronous; a locked collection brings up the keyring's own unlock
// prompt. Every failure reads as "no item" or "not stored"; nothing is ever
// written anywhere else.

#include "platform/accountstore.h"

namespace platform {

class SecretServiceStore final : public SecretStore {
public:
    std::optional<QByteArray> copyMatching(const QString &service, const QString &account) override;
    bool remove(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QByteArray &data) override;
};

} // namespace platform
