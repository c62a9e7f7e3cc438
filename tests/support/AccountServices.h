#pragma once

// What the program signs in with on a test's desktop: a real gnome-keyring
// that keeps its token, and the stand-in account service that its settings
// name as its server.

#include "support/KeyringDaemon.h"
#include "support/StandInService.h"

#include <QString>
#include <QStringList>

#include <optional>

class AccountServices {
public:
    // The keyring, then the service with these arguments, written into the
    // settings as the server under the program's identity, so that the
    // program started afterwards reads them. Empty when both came up, else
    // which did not.
    QString start(const QStringList &serviceArguments);

    StandInService &service() { return service_; }

    // The token in the keyring for the service, where the program keeps it;
    // none when there is none.
    std::optional<QString> storedToken() const;
    // Puts a token there, as a sign-in earlier would have.
    bool storeToken(const QString &token) const;

private:
    // The program keeps one token a server, under the server's host.
    QString serverKey() const { return service_.base().host(); }

    KeyringDaemon keyring_;
    StandInService service_;
};
