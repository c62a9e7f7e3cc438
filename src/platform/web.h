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

// The domain of the sign-in session's own errors, and the code for a sign-in
// the user cancelled. Each backend's session names its errors as its system
// does; these are the browser session's.
inline constexpr auto webAuthenticationErrorDomain = "quellpad.browser-sign-in";
inline constexpr int webAuthenticationCanceledLogin = 1;
// The page could not be shown (on Linux: no way to open the user's browser).
inline constexpr int webAuthenticationBrowserUnavailable = 3;
// No callback could come back to this process, so the page is not shown (on
// Linux: the hand-off from the browser cannot listen).
inline constexpr int webAuthenticationCallbackUnavailable = 4;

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

    // Makes the copy of the program that runs now the one the system starts
    // for callbacks, where the system learns that from the program itself.
    // Called once at launch. macOS reads the scheme from the bundle when it
    // is first seen: nothing to do there. On Linux a copy that is not a
    // system install (an unpacked folder, an AppImage, a moved copy) writes
    // its own desktop file, and only when its path changed, so a handler
    // the user chose stays chosen. Failures are not reported: the sign-in
    // then does not come back, as with any handler that is gone.
    virtual void registerAsCallbackHandler() {}

    // A second start of the program asks the running instance to show
    // itself: handler runs on the main thread for each such start, also for
    // one that came before the handler was set. macOS sends the running
    // application its reopen event instead; a backend without a hand-off
    // never calls it.
    virtual void setReopenHandler(std::function<void()> handler) { (void)handler; }
};

std::unique_ptr<WebAuthentication> createWebAuthentication();

// What program entry learns about its process.
enum class InstanceRole {
    // This process is the running instance: it goes on starting up.
    Running,
    // It carried a sign-in's callback, now handed to the running instance
    // (or dropped when none runs): it has nothing else to do and exits.
    CallbackHandedOn,
    // Another instance runs and was asked to show itself (as its
    // "Getting Started…" item does): this process says so and exits.
    AlreadyRunning,
};

// Program entry calls this first, before any window exists, with the
// process's arguments (argv[0] first). The browser starts "quellpad <url>"
// for a sign-in's callback: arguments after argv[0] that are exactly one
// quellpad: URL are handed to the running instance. Any other start is the
// running instance unless one runs already, so only one instance ever holds
// the status item, the hand-off and the input; of two starts at the same
// moment exactly one runs. Where the system offers no place to tell
// instances apart (Linux: no private runtime folder), every start runs.
// Nothing else on the command line is read.
InstanceRole deliverCallbackToRunningInstance(const QStringList &arguments);

// count bytes from the system's cryptographically secure random source.
QByteArray secureRandomBytes(int count);

} // namespace platform
