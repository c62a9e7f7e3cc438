#pragma once

// The secret store on the freedesktop Secret Service (GNOME Keyring, KWallet
// and others): one item per (service, account) pair in the default
// collection. libsecret does the work, in the helper program
// quellpad-keyring, so that it and the libraries under it never stay in the
// program. The calls are synchronous; a locked collection brings up the
// keyring's own unlock prompt, and the call waits for it. Every failure,
// the helper's own included, reads as "no item" or "not stored"; nothing is
// ever written anywhere else.

#include "platform/accountstore.h"

namespace platform {

class SecretServiceStore final : public SecretStore {
public:
    // The helper found beside the program or in the build tree.
    SecretServiceStore();
    // The given program as the helper (tests: one missing or failing).
    explicit SecretServiceStore(QString helperPath);

    std::optional<QByteArray> copyMatching(const QString &service, const QString &account) override;
    bool remove(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QByteArray &data) override;

private:
    QString helper;
};

} // namespace platform
