#pragma once

// What the sign-in and profile-request tests share: the stand-in account
// service the account talks to, an in-memory keyring, the fake browser and a
// count of the account's change notices.

#include "main/ApplicationIdentity.h"
#include "main/account/Account.h"
#include "support/FakeWebAuthentication.h"
#include "support/MemorySecretStore.h"
#include "support/StandInService.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

class AccountFixture {
protected:
    // Where the keyring item of a sign-in against the stand-in service is filed.
    inline static const QString service = QStringLiteral(QUELLPAD_APP_ID);
    inline static const QString key = QStringLiteral("127.0.0.1");

    StandInService server;
    MemorySecretStore store;
    FakeWebAuthentication web;
    int changes = 0;

    // Named as the program names itself, so the settings are the ones it reads.
    bool startService(const QStringList &arguments)
    {
        setApplicationIdentity();
        return server.start(arguments);
    }

    // Before each test: no setting but the service's address, an empty
    // keyring, nothing counted, and the profile answered normally.
    bool resetAll()
    {
        QSettings().clear();
        QSettings().setValue(QStringLiteral("Server"), server.base().toString());
        store.items.clear();
        store.addsToRefuse = 0;
        changes = 0;
        return server.control(QStringLiteral("profile"), QStringLiteral("normal"));
    }

    std::unique_ptr<Account> countingAccount()
    {
        auto account = std::make_unique<Account>(store, web);
        account->onChange = [this] {
            ++changes;
        };
        return account;
    }
};
