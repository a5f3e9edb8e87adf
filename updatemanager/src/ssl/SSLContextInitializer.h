#pragma once

#include <Poco/Crypto/OpenSSLInitializer.h>

namespace Poco::Quorvel
{
// Sets up the TLS library's default client context once per process: the
// compiled-in CA bundle (CaBundle) and the system store (which honours
// SSL_CERT_FILE), verified peers and host names, a rejecting certificate
// handler. Later instances only hold OpenSSL. Construct it on one thread
// before the first HTTPS transfer; it never throws: a failed set-up is logged
// (category "init") and leaves the library to make its own default context.
class SSLContextInitializer : public Poco::Crypto::OpenSSLInitializer
{
public:
    SSLContextInitializer();
    ~SSLContextInitializer();
};
} // namespace Poco::Quorvel
