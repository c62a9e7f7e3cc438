#pragma once

// How the user wants to reach the account service: the choice handed to the
// sign-in page. The raw values are the page's own words.

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

class AccountRoute {
public:
    enum Value { google, signup, login };

    constexpr AccountRoute(Value value) : value_(value) {}

    // Only the three raw values convert; any other text gives no route.
    static std::optional<AccountRoute> fromRaw(QStringView raw)
    {
        for (Value candidate : {google, signup, login})
            if (raw == AccountRoute(candidate).rawValue())
                return AccountRoute(candidate);
        return std::nullopt;
    }

    QString rawValue() const
    {
        switch (value_) {
        case google:
            return QStringLiteral("google");
        case signup:
            return QStringLiteral("signup");
        case login:
            return QStringLiteral("login");
        }
        return {};
    }

    constexpr operator Value() const { return value_; }

    friend size_t qHash(AccountRoute route, size_t seed = 0) { return qHash(route.rawValue(), seed); }

private:
    Value value_;
};
