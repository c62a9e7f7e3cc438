#pragma once

#include <QString>

namespace platform {

// An error of a platform service, passed on unchanged to whoever must show it.
struct PlatformError {
    QString domain;
    int code = 0;
    QString description;
};

} // namespace platform
