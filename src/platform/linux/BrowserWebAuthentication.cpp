#include "platform/linux/BrowserWebAuthentication.h"

#include "platform/linux/BrowserAuthenticationSession.h"
#include "platform/linux/CallbackDispatcher.h"
#include "platform/linux/CallbackHandoffClient.h"
#include "platform/linux/CallbackHandoffServer.h"

namespace platform {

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
    return std::make_unique<BrowserAuthenticationSession>(url, callbackScheme, std::move(completion),
                                                          dispatcher_);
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
