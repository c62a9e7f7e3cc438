#include "main/account/SignInCallback.h"

#include <QUrlQuery>

namespace SignInCallback {

namespace {

// The token goes after "Bearer " in a request header, so it may only hold
// what a bearer token can (RFC 6750 b64token): letters, digits, "-", ".",
// "_", "~", "+", "/", then any number of "=". Anything else, a line break
// above all, would change the request instead of naming the user.
bool isBearerToken(const QString &text)
{
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool alphanumeric =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric && c != u'-' && c != u'.' && c != u'_' && c != u'~' && c != u'+' && c != u'/')
            break;
    }
    if (i == 0)
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i) != u'=')
            return false;
    return true;
}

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
    if (!returnedToken || !isBearerToken(*returnedToken))
        return std::nullopt;
    return returnedToken;
}

} // namespace SignInCallback
