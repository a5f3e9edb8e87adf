#include "updatemanager/src/FailureCause.h"

#include "common/UrlPassword.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>

namespace Quorvel::UpdateManager
{
namespace
{
struct RejectedCertificate
{
    std::string subject;
    std::string issuer;
    std::string reason;
};

thread_local RejectedCertificate rejected;

std::string TlsCause(const Poco::Exception& error)
{
    if (!rejected.subject.empty())
        return "certificate not trusted: " + rejected.reason + " (subject " + rejected.subject +
               ", issuer " + rejected.issuer + ")";
    if (dynamic_cast<const Poco::Net::CertificateValidationException*>(&error) != nullptr)
        return "certificate not valid for this host: " + error.message();
    if (dynamic_cast<const Poco::Net::SSLConnectionUnexpectedlyClosedException*>(&error) != nullptr)
        return "TLS handshake failed: the server closed the connection";
    return "TLS handshake failed (is it an HTTPS server?): " + error.message();
}
} // namespace

std::string CauseOfException(const Poco::Exception& error)
{
    std::string cause;
    if (dynamic_cast<const Poco::Net::HostNotFoundException*>(&error) != nullptr)
        cause = "host " + error.message() + " not found";
    else if (dynamic_cast<const Poco::Net::NoAddressFoundException*>(&error) != nullptr)
        cause = "host " + error.message() + " has no address";
    else if (dynamic_cast<const Poco::Net::ConnectionRefusedException*>(&error) != nullptr)
        cause = error.message().empty() ? "connection refused"
                                        : "connection refused by " + error.message();
    else if (dynamic_cast<const Poco::TimeoutException*>(&error) != nullptr)
        cause = "timed out";
    else if (dynamic_cast<const Poco::Net::SSLException*>(&error) != nullptr)
        cause = TlsCause(error);
    else if (dynamic_cast<const Poco::SyntaxException*>(&error) != nullptr)
        cause = "bad URL: " + error.message();
    else
        cause = error.displayText();
    return MaskUrlPasswordsInText(cause);
}

std::string CauseOfStatus(int status, const std::string& reason)
{
    return "HTTP status " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
}

void RecordRejectedCertificate(const std::string& subject, const std::string& issuer,
                               const std::string& reason)
{
    rejected = {subject, issuer, reason};
}

void ForgetRejectedCertificate()
{
    rejected = {};
}
} // namespace Quorvel::UpdateManager
