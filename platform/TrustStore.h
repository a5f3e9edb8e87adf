#pragma once

#include <string>
#include <vector>

namespace Quorvel::Platform
{
// Certificates (DER bytes) of the system's store of trusted roots that a TLS
// context has to load itself: on Windows the ROOT store, which OpenSSL does
// not read; none where OpenSSL's default locations are the system's store.
std::vector<std::string> SystemRootCertificates();

// Whether OpenSSL's default locations (its compiled-in folder, SSL_CERT_FILE,
// SSL_CERT_DIR) are the system's trusted store. On Windows the compiled-in
// folder is a drive-relative path that any user could create.
bool OpenSslDefaultLocationsAreTrusted();
} // namespace Quorvel::Platform
