#pragma once

// An appearance the test sets: light, dark or no stated preference, with
// the change notification a desktop would send.

#include "platform/desktop.h"

#include <functional>
#include <optional>
#include <vector>

class FixedAppearance : public platform::Appearance {
public:
    std::optional<bool> dark;

    std::optional<bool> prefersDark() const override { return dark; }
    void addObserver(std::function<void()> observer) override { observers_.push_back(std::move(observer)); }

    void set(std::optional<bool> value)
    {
        dark = value;
        for (const auto &observer : observers_)
            observer();
    }

private:
    std::vector<std::function<void()>> observers_;
};
