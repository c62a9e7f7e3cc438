#pragma once

// The signed-in user of the account service: token in the secret store,
// profile (e-mail, first name) in the user settings, both filed under the
// server key.
//
// Public surface used by the shell and the guide. The account subsystem owns
// the rest of this file.

#include "main/account/AccountError.h"
#include "main/account/AccountRoute.h"
#include "main/account/ProfileReply.h"
#include "main/account/ProfileRequest.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace platform {
class SecretStore;
class WebAuthentication;
class WebAuthenticationSession;
} // namespace platform

class Account {
public:
    using Route = AccountRoute;
    // Called once: with no value when the sign-in succeeded, else the error.
    using SignInCompletion = std::function<void(std::optional<AccountError> error)>;

    // Reads the "Server" setting once: the base URL of the account service,
    // "https://www." + website() when the setting is absent or no URL.
    Account(platform::SecretStore &secrets, platform::WebAuthentication &web);
    ~Account();
    Account(const Account &) = delete;
    Account &operator=(const Account &) = delete;

    // Base URL of the account service, fixed for the run.
    const QUrl &server() const { return server_; }
    // Everything stored is filed under this: the host of server(), or
    // "server" when it has none.
    const QString &serverKey() const { return serverKey_; }

    // Asks the secret store every time; nothing is cached.
    bool isSignedIn() const;
    // The stored e-mail address; a null QString when none is stored, an empty
    // one when the stored text is empty.
    QString email() const;
    // The stored first name; no value when none or an empty one is stored.
    std::optional<QString> firstName() const;
    QUrl accountPage() const;

    // Removes token and stored profile, then calls onChange.
    void signOut();
    // Brings the stored profile up to date, or signs out when the service
    // refuses the token. Never fails; done (if given) runs on the main
    // thread when it has finished.
    void refresh(std::function<void()> done = {});

    // Shows the service's sign-in page for route, proves the token it hands
    // back and only then stores token and profile and calls onChange. On
    // failure nothing is stored. A sign-in started while another one runs
    // replaces it; the earlier one then never completes.
    void signIn(Route route, QWidget *from, SignInCompletion completion);
    // The user's own cancel: the running sign-in ends with the session's
    // cancel error (see AccountError::isUserCancel).
    void cancelSignIn();

    // Stores the profile of a reply over the earlier one. Does not call onChange.
    void remember(const ProfileReply &reply);

    // The window the most recent sign-in was started from; empties itself
    // when that window goes away. The browser session shows the page in the
    // user's own browser, so nothing is attached to it.
    QWidget *signInAnchor() const { return anchor_; }

    // Shorter limits for tests; the defaults are the product's.
    void setRequestLimits(const ProfileRequest::Limits &limits) { limits_ = limits; }

    std::function<void()> onChange;
    // The browser has handed a token back and the profile request that
    // proves it is under way: a sign-in still has a moment to go.
    std::function<void()> onSignInChecking;

private:
    void sessionEnded(const QString &state, const SignInCompletion &completion,
                      const std::optional<QUrl> &callback,
                      const std::optional<platform::PlatformError> &error);
    void tokenProven(const QString &token, const SignInCompletion &completion,
                     ProfileRequest::Outcome outcome);
    QString emailKey() const;
    QString nameKey() const;
    // Sends a profile request on the account's network access, made for it
    // if there is none, and lets that go once no request is left.
    void sendProfileRequest(const QString &token, ProfileRequest::Completion completion);

    platform::SecretStore &secrets_;
    platform::WebAuthentication &web_;
    QUrl server_;
    QString serverKey_;
    ProfileRequest::Limits limits_;
    // The context of everything this account has waiting in the event loop:
    // queued hand-overs die with it (after the requests, declared below).
    QObject context_;
    // Only while requests run: an idle program keeps no network thread and
    // no connection caches. Requests are its children and die with it.
    std::unique_ptr<QNetworkAccessManager> network_;
    int requestsRunning_ = 0;
    // The session of the most recent sign-in, kept alive while its page is open.
    std::unique_ptr<platform::WebAuthenticationSession> session_;
    QPointer<QWidget> anchor_;
};
