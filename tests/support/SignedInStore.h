#pragma once

// A secret store that already holds a sign-in, for tests that drive the real
// delegate without a keyring: cleaning starts only for a signed-in user. The
// account service is pointed at a closed port on loopback, so the background
// refresh that every start sends fails at once and changes nothing.

#include "support/MemorySecretStore.h"

#include <QSettings>

inline void storeSignIn(MemorySecretStore &store)
{
    QSettings().setValue(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:9/"));
    store.items[{QStringLiteral(QUELLPAD_APP_ID), QStringLiteral("127.0.0.1")}] = "signed-in-token";
}

class SignedInStore : public MemorySecretStore {
public:
    SignedInStore() { storeSignIn(*this); }
};
