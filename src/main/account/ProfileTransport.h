#pragma once

// Where the profile request goes out. In the program, the HTTP client
// behind it lives in a module of its own, loaded when the first request is
// sent: the network library and the libraries it brings would otherwise be
// loaded, and cost their time, before the status item can show. Tests link
// it in.

#include "main/account/ProfileRequest.h"

#include <QString>
#include <QUrl>

#include <memory>

class ProfileTransport {
public:
    virtual ~ProfileTransport() = default;

    // Sends the request at once; completion runs once, from the event loop.
    // Destroying the transport ends its requests without a report.
    virtual void send(const QUrl &server, const QString &token, const ProfileRequest::Limits &limits,
                      ProfileRequest::Completion completion) = 0;
};

// The program's transport; never null. Where the HTTP client cannot be
// loaded, every request ends with an error that says why.
std::unique_ptr<ProfileTransport> makeProfileTransport();
