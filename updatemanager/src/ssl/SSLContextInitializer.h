#pragma once

#include <Poco/Crypto/OpenSSLInitializer.h>

namespace Poco::Quorvel
{
// Sets up the TLS library's default client context once per process: the
// compiled-in CA bundle and the system store, verified peers and host names,
// a rejecting certificate handler. Later instances only hold OpenSSL.
class SSLContextInitializer : public Poco::Crypto::OpenSSLInitializer
{
public:
    SSLContextInitializer();
    ~SSLContextInitializer();
};
} // namespace Poco::Quorvel
