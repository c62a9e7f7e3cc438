#pragma once

// The web-authentication session: shows the account service's sign-in page
// and hands back the first address that redirects to the program's own URL
// scheme. Also the system's secure random source.

#include "platform/error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The session's error domain and the code for a sign-in the user cancelled.
inline constexpr auto WebAuthenticationErrorDomain = "com.apple.AuthenticationServices.WebAuthenticationSession";
inline constexpr int WebAuthenticationCanceledLogin = 1;

class WebAuthenticationSession {
public:
    // Called once: with the callback address, or with an error, or with neither.
    using Completion = std::function<void(std::optional<QUrl> callback, std::optional<PlatformError> error)>;

    virtual ~WebAuthenticationSession() = default;
    // Shows the page; the result is not examined by the caller.
    virtual bool start() = 0;
    // Ends the session as the user's cancel does: the completion gets the
    // cancel error. Does nothing once the completion has run.
    virtual void cancel() = 0;
};

class WebAuthentication {
public:
    virtual ~WebAuthentication() = default;
    // A session for the address that ends with the first address of the
    // given URL scheme. Dropping the session ends it without a completion.
    virtual std::unique_ptr<WebAuthenticationSession>
    createSession(const QUrl &url, const QString &callbackScheme, WebAuthenticationSession::Completion completion) = 0;
};

std::unique_ptr<WebAuthentication> createWebAuthentication();

// count bytes from the system's cryptographically secure random source.
QByteArray secureRandomBytes(int count);

} // namespace platform
