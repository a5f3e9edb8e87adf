/*
 * Supplies no certificates itself and points callers to OpenSSL's default locations.
 */
#include "platform/TrustStore.h"

namespace Quorvel::Platform
{
std::vector<std::string> SystemRootCertificates()
{
    return {};
}

bool OpenSslDefaultLocationsAreTrusted()
{
    return true;
}
} // namespace Quorvel::Platform
