#pragma once

// An in-memory secret store for pure unit tests, with switches for the ways a
// real keyring fails.

#include "platform/accountstore.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>

class MemorySecretStore : public platform::SecretStore {
public:
    using Key = std::pair<QString, QString>;

    // How many of the next adds are refused, as by a locked or broken keyring.
    int addsToRefuse = 0;
    std::map<Key, QByteArray> items;

    std::optional<QByteArray> copyMatching(const QString &service, const QString &account) override
    {
        const auto found = items.find({service, account});
        if (found == items.end())
            return std::nullopt;
        return found->second;
    }
    bool remove(const QString &service, const QString &account) override
    {
        items.erase({service, account});
        return true;
    }
    bool add(const QString &service, const QString &account, const QByteArray &data) override
    {
        if (addsToRefuse > 0) {
            --addsToRefuse;
            return false;
        }
        if (items.count({service, account}) != 0)
            return false;
        items[{service, account}] = data;
        return true;
    }
};
