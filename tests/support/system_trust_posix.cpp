#include "support/https_server.h"

void trustInSystemStore(const QSslCertificate &)
{
    // OpenSSL trusts the CAs that a connection's configuration names.
}
