/*
 * Owns one network access manager that parents every request it sends, so unfinished requests end
 * with it.
 */
#pragma once

// The profile transport of the network library's HTTP client.

#include "main/account/ProfileTransport.h"

#include <memory>

class QNetworkAccessManager;

class NetworkProfileTransport final : public ProfileTransport {
public:
    NetworkProfileTransport();
    // Defined in the .cpp, where the manager's type is complete and unique_ptr can delete it.
    ~NetworkProfileTransport() override;

    void send(const QUrl &server, const QString &token, const ProfileRequest::Limits &limits,
              ProfileRequest::Completion completion) override;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};
