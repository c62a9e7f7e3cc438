/*
 * Keeps what a session's completion reported. The recorder shares ownership of the outcome, so a
 * late call still writes to a live object; each call raises the count and overwrites the previous
 * result.
 */
#pragma once

// What a web-authentication session's completion was called with, and how
// often.

#include "platform/web.h"

#include <memory>

struct SessionOutcome {
    int calls = 0;
    std::optional<QUrl> callback;
    std::optional<platform::PlatformError> error;

    static platform::WebAuthenticationSession::Completion
    recorder(const std::shared_ptr<SessionOutcome> &outcome)
    {
        return [outcome](std::optional<QUrl> callback, std::optional<platform::PlatformError> error) {
            ++outcome->calls;
            outcome->callback = std::move(callback);
            outcome->error = std::move(error);
        };
    }
};
