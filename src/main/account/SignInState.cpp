/*
 * Draws new random bytes on each call and keeps no copy, so the caller must hold on to the result.
 */
#include "main/account/SignInState.h"

#include "platform/web.h"

namespace SignInState {

QString make()
{
    const QByteArray bytes = platform::secureRandomBytes(32);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace SignInState
