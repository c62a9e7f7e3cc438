#include "main/account/NetworkProfileTransport.h"

#include <QNetworkAccessManager>

NetworkProfileTransport::NetworkProfileTransport() : network_(std::make_unique<QNetworkAccessManager>())
{
}

// Its requests are children of the manager and go with it, unreported.
NetworkProfileTransport::~NetworkProfileTransport() = default;

void NetworkProfileTransport::send(const QUrl &server, const QString &token,
                                   const ProfileRequest::Limits &limits,
                                   ProfileRequest::Completion completion)
{
    ProfileRequest::send(*network_, server, token, limits, std::move(completion));
}
