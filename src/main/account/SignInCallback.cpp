#include "main/account/SignInCallback.h"

#include "main/account/BearerToken.h"

#include <QUrlQuery>

namespace SignInCallback {

namespace {

std::optional<QString> firstValue(const QList<std::pair<QString, QString>> &items, const QString &name)
{
    for (const auto &[key, value] : items)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace

std::optional<QString> token(const QUrl &callback, const QString &state)
{
    const QList<std::pair<QString, QString>> items =
        QUrlQuery(callback).queryItems(QUrl::ComponentFormattingOption::FullyDecoded);

    const std::optional<QString> returnedState = firstValue(items, QStringLiteral("state"));
    if (!returnedState || returnedState->isEmpty() || *returnedState != state)
        return std::nullopt;
    std::optional<QString> returnedToken = firstValue(items, QStringLiteral("token"));
    if (!returnedToken || !BearerToken::isValid(*returnedToken))
        return std::nullopt;
    return returnedToken;
}

} // namespace SignInCallback
