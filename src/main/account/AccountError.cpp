/*
 * Builds the three kinds of account error, each with its text fixed at creation; only the platform
 * kind also carries the error it came from.
 */
#include "main/account/AccountError.h"

#include "platform/web.h"

#include <utility>

AccountError::AccountError(Kind kind, QString text, std::optional<platform::PlatformError> error)
    : kind_(kind), text_(std::move(text)), platformError_(std::move(error))
{
}

AccountError AccountError::message(QString text)
{
    return AccountError(Kind::message, std::move(text), std::nullopt);
}

AccountError AccountError::cancelled()
{
    return AccountError(Kind::cancelled, QStringLiteral("Sign-in was cancelled."), std::nullopt);
}

AccountError AccountError::platform(platform::PlatformError error)
{
    // Copied first, because the next line moves error away.
    QString text = error.description;
    return AccountError(Kind::platform, std::move(text), std::move(error));
}

QString AccountError::localizedDescription() const
{
    return text_;
}

bool AccountError::isUserCancel() const
{
    // Both are compared, since a code has meaning only within its domain. An error from
    // cancelled() carries neither and gives false.
    return platformError_ &&
           platformError_->domain == QLatin1String(platform::webAuthenticationErrorDomain) &&
           platformError_->code == platform::webAuthenticationCanceledLogin;
}
