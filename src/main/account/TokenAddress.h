#pragma once

// Where the sign-in token may travel: over HTTPS to any host, and over plain
// HTTP only to this computer's own loopback (127.0.0.0/8, ::1, "localhost"),
// where it crosses no network on the way. Any other "Server" setting is
// refused before anything goes out.

#include "main/account/AccountError.h"

#include <QUrl>

#include <optional>

namespace TokenAddress {

// No value when the token may go to server; otherwise the error to show.
std::optional<AccountError> refusal(const QUrl &server);

} // namespace TokenAddress
