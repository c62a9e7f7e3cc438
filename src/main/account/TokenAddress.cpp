#include "main/account/TokenAddress.h"

#include <QHostAddress>

namespace TokenAddress {

namespace {

// Names are taken as written, not resolved: only "localhost" itself is
// this computer by name. QUrl has lower-cased the host already.
bool isLoopback(const QString &host)
{
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<AccountError> refusal(const QUrl &server)
{
    const QString scheme = server.scheme();
    if (scheme == u"https" || (scheme == u"http" && isLoopback(server.host())))
        return std::nullopt;
    // Encoded, so that nothing in the setting can reorder or hide the text
    // around it; a password in the address is not shown.
    const QString shown = server.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                              .toString(QUrl::FullyEncoded);
    return AccountError::message(QStringLiteral("The Quellpad server address “%1” isn't secure: your sign-in "
                                                "is only sent over HTTPS, or over HTTP to this computer.")
                                     .arg(shown));
}

} // namespace TokenAddress
