// The one entry point of the network module, looked up by name when the
// module is loaded.

#include "main/account/NetworkProfileTransport.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT ProfileTransport *quellpadMakeProfileTransport()
{
    return new NetworkProfileTransport;
}
