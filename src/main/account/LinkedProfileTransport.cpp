// The transport for programs that link the HTTP client in: the tests, and
// the helpers that run the account as the program does.

#include "main/account/NetworkProfileTransport.h"

std::unique_ptr<ProfileTransport> makeProfileTransport()
{
    return std::make_unique<NetworkProfileTransport>();
}
