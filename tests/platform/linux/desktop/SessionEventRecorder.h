/*
 * Adds one counting observer per notification value, so a test can check both that the expected
 * one arrived and that nothing else did.
 */
#pragma once

#include "platform/desktop.h"

#include <array>

// Counts every notification a SessionEvents delivers.
class SessionEventRecorder {
public:
    // ScreenParametersChanged must stay the highest value: a later one would get no observer and
    // index past counts_.
    static constexpr int notificationCount =
        static_cast<int>(platform::SessionNotification::ScreenParametersChanged) + 1;

    void attach(platform::SessionEvents &events)
    {
        // The observers keep this pointer, so the recorder must stay in place while events can
        // deliver.
        for (int i = 0; i < notificationCount; ++i)
            events.addObserver(
                static_cast<platform::SessionNotification>(i), [this, i] { ++counts_[i]; });
    }
    int count(platform::SessionNotification notification) const
    {
        return counts_[static_cast<int>(notification)];
    }
    int total() const
    {
        int sum = 0;
        for (int n : counts_)
            sum += n;
        return sum;
    }

private:
    std::array<int, notificationCount> counts_ = {};
};
