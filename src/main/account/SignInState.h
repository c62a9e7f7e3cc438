#pragma once

#include <QString>

namespace SignInState {

// A fresh state value for one sign-in: 32 bytes from the system's secure
// random source in URL-safe base64 without padding, 43 characters of
// A-Z, a-z, 0-9, "-" and "_".
QString make();

} // namespace SignInState
