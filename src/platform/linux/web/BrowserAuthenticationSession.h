#pragma once

// A sign-in in the user's default browser. start() opens the address there;
// the browser's redirect to the callback scheme reaches this process through
// the callback hand-off, and the first such URL ends the session.

#include "platform/web.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace platform {

class CallbackDispatcher;

class BrowserAuthenticationSession final : public QObject, public WebAuthenticationSession {
    Q_OBJECT

public:
    // cannotReturn: why no callback could reach this process, when none can;
    // start() then ends the session with it and opens no browser.
    BrowserAuthenticationSession(const QUrl &url, const QString &callbackScheme, Completion completion,
                                 std::weak_ptr<CallbackDispatcher> dispatcher,
                                 std::optional<PlatformError> cannotReturn = std::nullopt);
    ~BrowserAuthenticationSession() override;

    bool start() override;
    void cancel() override;

    const QString &callbackScheme() const { return callbackScheme_; }
    // A callback URL of this session's scheme: runs the completion with it.
    void deliver(const QUrl &callback);

private:
    enum class State { Created, Waiting, Finished };

    void stopWaiting();
    // Runs the completion later from the event loop, unless the session is
    // dropped first; the caller never sees its completion inside its own call.
    void finishLater(std::optional<QUrl> callback, std::optional<PlatformError> error);

    QUrl url_;
    QString callbackScheme_;
    Completion completion_;
    std::weak_ptr<CallbackDispatcher> dispatcher_;
    std::optional<PlatformError> cannotReturn_;
    State state_ = State::Created;
};

} // namespace platform
