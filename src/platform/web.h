#pragma once

// The web-authentication session: shows the account service's sign-in page
// and hands back the first address that redirects to the program's own URL
// scheme. Also the system's secure random source.

#include "platform/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// The session's error domain and the code for a sign-in the user cancelled.
inline constexpr auto WebAuthenticationErrorDomain =
    "com.apple.AuthenticationServices.WebAuthenticationSession";
inline constexpr int WebAuthenticationCanceledLogin = 1;
// The page could not be shown (on Linux: no way to open the user's browser).
inline constexpr int WebAuthenticationBrowserUnavailable = 3;
// No callback could come back to this process, so the page is not shown (on
// Linux: the hand-off from the browser cannot listen).
inline constexpr int WebAuthenticationCallbackUnavailable = 4;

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
    // anchor is the window the page belongs to (may be null): macOS shows
    // its sheet there; a page in the user's own browser needs none.
    virtual std::unique_ptr<WebAuthenticationSession>
    createSession(const QUrl &url, const QString &callbackScheme, QWidget *anchor,
                  WebAuthenticationSession::Completion completion) = 0;
};

std::unique_ptr<WebAuthentication> createWebAuthentication();

// Program entry calls this first, before any window exists, with the
// process's arguments (argv[0] first). The browser starts "quellpad <url>"
// for a sign-in's callback: when the arguments after argv[0] are exactly one
// quellpad: URL, it is handed to the running instance and the result is true,
// and the process should exit. A URL that cannot be delivered (no instance
// running) is dropped; the result is still true, as that process has nothing
// else to do. Anything else gives false and is otherwise ignored.
bool deliverCallbackToRunningInstance(const QStringList &arguments);

// count bytes from the system's cryptographically secure random source.
QByteArray secureRandomBytes(int count);

} // namespace platform
