#pragma once

// What may follow "Bearer " in a request header: a bearer token (RFC 6750
// b64token), letters, digits, "-", ".", "_", "~", "+", "/", then any number
// of "=". Anything else, a line break above all, would change the request
// instead of naming the user. Tokens from the browser's callback and from
// the keyring alike are held to it.

#include <QString>

namespace BearerToken {

bool isValid(const QString &text);

} // namespace BearerToken
