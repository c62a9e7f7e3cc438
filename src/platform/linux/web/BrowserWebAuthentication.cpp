/*
 * Connects browser sign-ins to the hand-off that carries callback URLs between processes. In the
 * running instance, the server's signals feed a dispatcher shared with the sessions, and reopen
 * requests go to the handler the program sets. In a process just started,
 * deliverCallbackToRunningInstance picks the role: it passes a URL on, wakes the instance holding
 * the lock, or takes the lock itself. The server's listen() later takes over that same lock, so
 * the role is settled before a BrowserWebAuthentication is constructed.
 */
#include "platform/linux/web/BrowserWebAuthentication.h"

#include "platform/linux/files/RunningCopy.h"
#include "platform/linux/web/BrowserAuthenticationSession.h"
#include "platform/linux/web/CallbackDispatcher.h"
#include "platform/linux/web/CallbackHandlerEntry.h"
#include "platform/linux/web/CallbackHandoffClient.h"
#include "platform/linux/web/CallbackHandoffServer.h"
#include "platform/linux/web/HandoffLocation.h"
#include "platform/linux/web/InstanceLock.h"

#include <utility>

namespace platform {

namespace {

// Why a sign-in cannot come back from the browser, in words for the user.
PlatformError handoffUnavailable(const CallbackHandoffServer &server)
{
    QString description;
    switch (server.failure().value_or(CallbackHandoffServer::Failure::SystemError)) {
    case CallbackHandoffServer::Failure::NoRuntimeDirectory:
        description = QStringLiteral(
            "Quellpad can't receive the sign-in from your browser: this session has no private runtime "
            "folder (XDG_RUNTIME_DIR). Log out and back in, then try again.");
        break;
    case CallbackHandoffServer::Failure::HeldByAnotherInstance:
        description = QStringLiteral("Quellpad can't receive the sign-in from your browser while another "
                                     "copy of Quellpad is running. Quit the other copy, then try again.");
        break;
    case CallbackHandoffServer::Failure::SystemError:
        // The detail completes the sentence: "its lock file could not be made" lands after the
        // colon, and an empty detail falls back to the socket wording.
        description =
            QStringLiteral("Quellpad can't receive the sign-in from your browser: %1.")
                .arg(server.failureDetail().isEmpty() ? QStringLiteral("its socket could not be made")
                                                      : server.failureDetail());
        break;
    }
    return {QString::fromLatin1(webAuthenticationErrorDomain), webAuthenticationCallbackUnavailable,
            description};
}

} // namespace

BrowserWebAuthentication::BrowserWebAuthentication()
    : dispatcher_(std::make_shared<CallbackDispatcher>()), server_(std::make_unique<CallbackHandoffServer>())
{
    // A failure here is not final, since createSession() tries again. Connecting the signals
    // afterwards loses nothing: connections are accepted only from the event loop.
    server_->listen();
    QObject::connect(
        server_.get(), &CallbackHandoffServer::callbackReceived, server_.get(),
        [dispatcher = dispatcher_](const QUrl &url) { dispatcher->dispatch(url); });
    QObject::connect(server_.get(), &CallbackHandoffServer::reopenRequested, server_.get(), [this] {
        if (reopenHandler_) {
            reopenHandler_();
        } else {
            // A request that comes before there is a handler is kept as a flag, so several of them
            // lead to one call.
            reopenPending_ = true;
        }
    });
}

// Defined here because destroying server_ needs the complete CallbackHandoffServer, which the
// header only declares.
BrowserWebAuthentication::~BrowserWebAuthentication() = default;

std::unique_ptr<WebAuthenticationSession>
BrowserWebAuthentication::createSession(const QUrl &url, const QString &callbackScheme, QWidget *anchor,
                                        WebAuthenticationSession::Completion completion)
{
    // The page opens in the user's own browser, outside any window of ours.
    Q_UNUSED(anchor);
    // What kept the hand-off from listening may be gone by now (the other
    // copy quit): every sign-in tries again.
    std::optional<PlatformError> cannotReturn;
    if (!server_->listen())
        cannotReturn = handoffUnavailable(*server_);
    // The session holds the dispatcher weakly; if it outlives this object, start() finds none and
    // reports the browser as unavailable.
    return std::make_unique<BrowserAuthenticationSession>(url, callbackScheme, std::move(completion),
                                                          dispatcher_, std::move(cannotReturn));
}

void BrowserWebAuthentication::registerAsCallbackHandler()
{
    CallbackHandlerEntry().update(RunningCopy::find());
}

void BrowserWebAuthentication::setReopenHandler(std::function<void()> handler)
{
    reopenHandler_ = std::move(handler);
    // The handler is tested first, so setting an empty one leaves a pending request for the next.
    // The flag is cleared before the call, so the request runs once.
    if (reopenHandler_ && std::exchange(reopenPending_, false))
        reopenHandler_();
}

bool BrowserWebAuthentication::isReceivingCallbacks() const
{
    return server_->isListening();
}

InstanceRole deliverCallbackToRunningInstance(const QStringList &arguments)
{
    if (arguments.size() == 2) {
        const QUrl url(arguments.at(1), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"quellpad") {
            // Delivered or not, this process was started only to pass it on.
            sendCallbackToRunningInstance(url);
            return InstanceRole::CallbackHandedOn;
        }
    }
    const auto location = HandoffLocation::find(true);
    if (!location)
        return InstanceRole::Running;
    switch (InstanceLock::take(location->lockPath)) {
    case InstanceLock::Result::Taken:
        return InstanceRole::Running;
    case InstanceLock::Result::HeldByAnotherInstance:
        // May block for about 2 seconds (40 waits of 50 ms) while the lock's holder is not
        // listening yet. The lock alone decides the role, whether or not the request gets through.
        askRunningInstanceToReopen();
        return InstanceRole::AlreadyRunning;
    case InstanceLock::Result::Unavailable:
        // Nothing tells instances apart here; the hand-off reports why
        // when a sign-in needs it.
        return InstanceRole::Running;
    }
    return InstanceRole::Running;
}

} // namespace platform
