#pragma once

// Web authentication through the user's own browser. Created at program
// start, it listens for callback URLs at once, so the hand-off is up before
// any browser can come back. A session made while the hand-off cannot
// listen ends at start with webAuthenticationCallbackUnavailable and opens
// no browser.

#include "platform/web.h"

#include <functional>
#include <memory>

namespace platform {

class CallbackDispatcher;
class CallbackHandoffServer;

class BrowserWebAuthentication final : public WebAuthentication {
public:
    BrowserWebAuthentication();
    ~BrowserWebAuthentication() override;

    std::unique_ptr<WebAuthenticationSession>
    createSession(const QUrl &url, const QString &callbackScheme, QWidget *anchor,
                  WebAuthenticationSession::Completion completion) override;

    void registerAsCallbackHandler() override;
    void setReopenHandler(std::function<void()> handler) override;

    // False when another instance owns the hand-off or the runtime directory
    // is unusable: then no callback can reach this process.
    bool isReceivingCallbacks() const;

private:
    std::shared_ptr<CallbackDispatcher> dispatcher_;
    std::unique_ptr<CallbackHandoffServer> server_;
    std::function<void()> reopenHandler_;
    bool reopenPending_ = false;
};

} // namespace platform
