#pragma once

#include <QString>

// The product's web domain: drawn on the shades and the basis of the default
// account-service address.
inline QString website()
{
    return QStringLiteral("quellpad.com");
}
