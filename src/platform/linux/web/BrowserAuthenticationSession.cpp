#include "platform/linux/web/BrowserAuthenticationSession.h"

#include "platform/linux/web/CallbackDispatcher.h"

#include <QDesktopServices>
#include <QTimer>

namespace platform {

BrowserAuthenticationSession::BrowserAuthenticationSession(const QUrl &url, const QString &callbackScheme,
                                                           Completion completion,
                                                           std::weak_ptr<CallbackDispatcher> dispatcher,
                                                           std::optional<PlatformError> cannotReturn)
    : url_(url), callbackScheme_(callbackScheme), completion_(std::move(completion)),
      dispatcher_(std::move(dispatcher)), cannotReturn_(std::move(cannotReturn))
{
}

BrowserAuthenticationSession::~BrowserAuthenticationSession()
{
    stopWaiting();
}

bool BrowserAuthenticationSession::start()
{
    if (state_ != State::Created)
        return false;
    // A page whose answer could never come back would leave the user signing
    // in for nothing and the sign-in waiting for ever.
    if (cannotReturn_) {
        finishLater(std::nullopt, *cannotReturn_);
        return false;
    }
    const auto dispatcher = dispatcher_.lock();
    // Waiting starts before the browser opens: a fast browser may come back
    // before openUrl returns to us.
    state_ = State::Waiting;
    if (dispatcher)
        dispatcher->add(this);
    // xdg-open runs detached; false means there was nothing to start it with.
    if (!dispatcher || !QDesktopServices::openUrl(url_)) {
        finishLater(std::nullopt,
                    PlatformError{QString::fromLatin1(webAuthenticationErrorDomain),
                                  webAuthenticationBrowserUnavailable,
                                  QStringLiteral("Quellpad couldn't open your web browser to sign in.")});
        return false;
    }
    return true;
}

void BrowserAuthenticationSession::cancel()
{
    if (state_ == State::Finished)
        return;
    finishLater(std::nullopt,
                PlatformError{QString::fromLatin1(webAuthenticationErrorDomain),
                              webAuthenticationCanceledLogin, QStringLiteral("The sign-in was canceled.")});
}

void BrowserAuthenticationSession::deliver(const QUrl &callback)
{
    if (state_ != State::Waiting)
        return;
    stopWaiting();
    state_ = State::Finished;
    // The completion may drop this session: nothing of it is touched after.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(callback, std::nullopt);
}

void BrowserAuthenticationSession::stopWaiting()
{
    if (const auto dispatcher = dispatcher_.lock())
        dispatcher->remove(this);
}

void BrowserAuthenticationSession::finishLater(std::optional<QUrl> callback,
                                               std::optional<PlatformError> error)
{
    stopWaiting();
    state_ = State::Finished;
    QTimer::singleShot(0, this, [this, callback = std::move(callback), error = std::move(error)] {
        Completion completion = std::move(completion_);
        completion_ = nullptr;
        if (completion)
            completion(callback, error);
    });
}

} // namespace platform
