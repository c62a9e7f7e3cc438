/*
 * Brings up the keyring and the account service, points the program's settings at that service,
 * and files the token under the service's host for both reading and storing.
 */
#include "support/AccountServices.h"

#include "main/ApplicationIdentity.h"
#include "main/account/Keychain.h"
#include "platform/linux/accountstore/SecretServiceStore.h"

#include <QSettings>

QString AccountServices::start(const QStringList &serviceArguments)
{
    // Set before the QSettings below, which finds its file through this identity.
    setApplicationIdentity();
    if (!keyring_.start())
        return QStringLiteral("the keyring did not come up");
    if (!service_.start(serviceArguments))
        return QStringLiteral("the stand-in account service did not come up");
    QSettings settings;
    settings.setValue(QStringLiteral("Server"), service_.url(QStringLiteral("/")).toString());
    // Written out now, for a separate process to read.
    settings.sync();
    return {};
}

std::optional<QString> AccountServices::storedToken() const
{
    platform::SecretServiceStore secrets;
    return Keychain::read(secrets, serverKey());
}

bool AccountServices::storeToken(const QString &token) const
{
    platform::SecretServiceStore secrets;
    return Keychain::save(secrets, token, serverKey());
}
