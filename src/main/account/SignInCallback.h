#pragma once

// The address the sign-in page redirects to. Only its query is read.

#include <QString>
#include <QUrl>

#include <optional>

namespace SignInCallback {

// The token of a callback whose first "state" item is exactly state and whose
// first "token" item is a bearer token (RFC 6750 b64token: letters, digits,
// "-._~+/", then any "="); no value otherwise. Names and values are
// compared after percent-decoding; further items are ignored.
std::optional<QString> token(const QUrl &callback, const QString &state);

} // namespace SignInCallback
