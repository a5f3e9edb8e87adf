#pragma once

#include <string>

namespace Poco
{
class Exception;
}

namespace Quorvel::UpdateManager
{
// Why a request or a check failed, in a few words that the final line and the
// log's error line add to what failed ("host updates.example.com not found",
// "connection refused by 127.0.0.1:8642", "HTTP status 404 Not Found"). The
// words come from the network library's exception class, not its text, so
// they stay the same across library versions; passwords in quoted URLs are
// masked.
std::string CauseOfException(const Poco::Exception& error);
std::string CauseOfStatus(int status, const std::string& reason);

// The certificate the TLS library rejected last on the calling thread, as
// the certificate handler records it during a handshake; CauseOfException
// names it for a failed handshake. Per thread, since each transfer runs its
// handshakes on its own thread.
void RecordRejectedCertificate(const std::string& subject, const std::string& issuer,
                               const std::string& reason);
void ForgetRejectedCertificate();
} // namespace Quorvel::UpdateManager
