/*
 * Collects the encoded certificates of the system's ROOT store, for use in place of OpenSSL's
 * default locations. A store that cannot be opened gives an empty list.
 */
#include "platform/TrustStore.h"

#include <windows.h>
#include <wincrypt.h>

namespace Quorvel::Platform
{
std::vector<std::string> SystemRootCertificates()
{
    std::vector<std::string> certificates;
    // The current user's view of ROOT also holds the machine's roots.
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr)
        return certificates;
    PCCERT_CONTEXT certificate = nullptr;
    // Each call frees the certificate passed in, so the bytes are copied out first, and running to
    // the end leaves none to free.
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr)
        if (certificate->dwCertEncodingType & X509_ASN_ENCODING)
            certificates.emplace_back(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                      certificate->cbCertEncoded);
    CertCloseStore(store, 0);
    return certificates;
}

bool OpenSslDefaultLocationsAreTrusted()
{
    return false;
}
} // namespace Quorvel::Platform
