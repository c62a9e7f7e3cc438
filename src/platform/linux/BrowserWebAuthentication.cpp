#include "platform/linux/BrowserWebAuthentication.h"

#include "platform/linux/BrowserAuthenticationSession.h"
#include "platform/linux/CallbackDispatcher.h"
#include "platform/linux/CallbackHandoffClient.h"
#include "platform/linux/CallbackHandoffServer.h"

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
        description =
            QStringLiteral("Quellpad can't receive the sign-in from your browser: %1.")
                .arg(server.failureDetail().isEmpty() ? QStringLiteral("its socket could not be made")
                                                      : server.failureDetail());
        break;
    }
    return {QString::fromLatin1(WebAuthenticationErrorDomain), WebAuthenticationCallbackUnavailable,
            description};
}

} // namespace

BrowserWebAuthentication::BrowserWebAuthentication()
    : dispatcher_(std::make_shared<CallbackDispatcher>()), server_(std::make_unique<CallbackHandoffServer>())
{
    server_->listen();
    QObject::connect(server_.get(), &CallbackHandoffServer::callbackReceived, server_.get(),
                     [dispatcher = dispatcher_](const QUrl &url) { dispatcher->dispatch(url); });
}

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
    return std::make_unique<BrowserAuthenticationSession>(url, callbackScheme, std::move(completion),
                                                          dispatcher_, std::move(cannotReturn));
}

bool BrowserWebAuthentication::isReceivingCallbacks() const
{
    return server_->isListening();
}

std::unique_ptr<WebAuthentication> createWebAuthentication()
{
    return std::make_unique<BrowserWebAuthentication>();
}

bool deliverCallbackToRunningInstance(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return false;
    const QUrl url(arguments.at(1), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"quellpad")
        return false;
    // Delivered or not, this process was started only to pass the URL on.
    sendCallbackToRunningInstance(url);
    return true;
}

} // namespace platform
