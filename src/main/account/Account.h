#pragma once

// The signed-in user of the account service: token in the secret store,
// profile (e-mail, first name) in the user settings, both filed under the
// server key.
//
// Public surface used by the shell and the guide. The account subsystem owns
// the rest of this file.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace platform {
class SecretStore;
class WebAuthentication;
} // namespace platform

class Account {
public:
    Account(platform::SecretStore &secrets, platform::WebAuthentication &web);
    ~Account();
    Account(const Account &) = delete;
    Account &operator=(const Account &) = delete;

    // Asks the secret store every time; nothing is cached.
    bool isSignedIn() const;
    // The stored e-mail address; a null QString when none is stored, an empty
    // one when the stored text is empty.
    QString email() const;
    QUrl accountPage() const;

    // Removes token and stored profile, then calls onChange.
    void signOut();
    // Brings the stored profile up to date, or signs out when the service
    // refuses the token. Never fails; done (if given) runs on the main
    // thread when it has finished.
    void refresh(std::function<void()> done = {});

    std::function<void()> onChange;
};
