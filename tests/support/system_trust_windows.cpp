#include "support/https_server.h"

#include <stdexcept>

#include <windows.h>
#include <wincrypt.h>

void trustInSystemStore(const QSslCertificate &ca)
{
    // Schannel checks a chain against the system's roots only: under wine, those of the current
    // user's store (the machine's store is not read). The wine prefix the tests run in is theirs
    // alone. (On a real PC this asks the user to confirm.)
    const QByteArray der = ca.toDer();
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!store)
        throw std::runtime_error("cannot open the system's store of roots");
    const bool added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE *>(der.constData()), DWORD(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    if (!added)
        throw std::runtime_error("cannot trust the test CA in the system's store");
}
