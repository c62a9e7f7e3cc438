#pragma once

// The program's own login item: whether it opens when the user logs in.

#include "platform/error.h"

#include <memory>
#include <optional>

namespace platform {

class LoginItem {
public:
    // The statuses as macOS reports them; only Enabled counts as on.
    enum Status { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

    virtual ~LoginItem() = default;
    virtual Status status() = 0;
    // Each gives no value on success, else the error with the system's text.
    virtual std::optional<PlatformError> registerItem() = 0;
    virtual std::optional<PlatformError> unregisterItem() = 0;
};

std::unique_ptr<LoginItem> createLoginItem();

} // namespace platform
