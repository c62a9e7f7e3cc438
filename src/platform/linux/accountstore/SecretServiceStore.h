#pragma once

// The secret store on the freedesktop Secret Service (GNOME Keyring, KWallet
// and others): one item per (service, account) pair in the default
// collection, through libsecret.
//
// Every call waits on the main thread, and never longer than its bound: a
// Secret Service that does not answer in time (a hung daemon, a bus that
// starts one and never sees it come up) reads as "no item" or "not stored",
// so neither the menu nor a cleaning waits on it for longer. The wait runs
// libsecret's own asynchronous calls on a private main context, never the
// one Qt's events come through, so nothing of the program runs while it
// waits. A wait that runs to its bound while cleaning holds the input as
// long: once input has waited a second, the watchdog gives it back, as for
// any program that stops answering. A locked collection's unlock prompt is
// cut short by the bound like any other silence; the login keyring is
// unlocked with the session, and a later call asks again. Nothing is ever
// written anywhere else.

#include "platform/accountstore.h"

#include <chrono>

namespace platform {

class SecretServiceStore final : public SecretStore {
public:
    // What a call waits for the Secret Service at most.
    static constexpr std::chrono::milliseconds defaultBound{3000};

    explicit SecretServiceStore(std::chrono::milliseconds bound = defaultBound);

    std::optional<QByteArray> copyMatching(const QString &service, const QString &account) override;
    bool remove(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QByteArray &data) override;

private:
    std::chrono::milliseconds bound_;
};

} // namespace platform
