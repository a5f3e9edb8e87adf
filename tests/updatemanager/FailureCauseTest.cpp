// The words for each kind of network failure; the real programs' lines are
// tested end to end (tests/updater/gui/FailureCausesTest.cpp), this covers
// the kinds no loopback server can make on demand.
#include "updatemanager/src/FailureCause.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>

#include <gtest/gtest.h>

#include <functional>

namespace Quorvel::Testing
{
namespace
{
using namespace Quorvel::UpdateManager;

std::string CauseOf(const std::function<void()>& raise)
{
    try
    {
        raise();
    }
    catch (const Poco::Exception& error)
    {
        return CauseOfException(error);
    }
    return "";
}

TEST(FailureCause, NamesEachKindOfFailureInWords)
{
    ForgetRejectedCertificate();
    const struct
    {
        const char* name;
        std::function<void()> raise;
        std::string cause;
    } cases[] = {
        {"host", [] { throw Poco::Net::HostNotFoundException("updates.example.test"); },
         "host updates.example.test not found"},
        {"address", [] { throw Poco::Net::NoAddressFoundException("updates.example.test"); },
         "host updates.example.test has no address"},
        {"refused", [] { throw Poco::Net::ConnectionRefusedException("10.0.0.7:443"); },
         "connection refused by 10.0.0.7:443"},
        {"time-out", [] { throw Poco::TimeoutException(); }, "timed out"},
        {"host name",
         [] { throw Poco::Net::CertificateValidationException("Unacceptable certificate from h"); },
         "certificate not valid for this host: Unacceptable certificate from h"},
        {"closed", [] { throw Poco::Net::SSLConnectionUnexpectedlyClosedException(); },
         "TLS handshake failed: the server closed the connection"},
        {"bad URL", [] { throw Poco::SyntaxException("http://u:secret@h:x"); },
         "bad URL: http://u:***@h:x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CauseOf(c.raise), c.cause) << c.name;
    EXPECT_EQ(CauseOfStatus(404, "Not Found"), "HTTP status 404 Not Found");
}

TEST(FailureCause, AFailedHandshakeNamesTheCertificateRejectedOnItsThread)
{
    RecordRejectedCertificate("CN=updates.example.test", "CN=Private CA",
                              "unable to get local issuer certificate");
    EXPECT_EQ(CauseOf([] { throw Poco::Net::SSLException("certificate verify failed"); }),
              "certificate not trusted: unable to get local issuer certificate (subject "
              "CN=updates.example.test, issuer CN=Private CA)");
    ForgetRejectedCertificate();
    EXPECT_EQ(CauseOf([] { throw Poco::Net::SSLException("wrong version number"); }),
              "TLS handshake failed (is it an HTTPS server?): wrong version number");
}
} // namespace
} // namespace Quorvel::Testing
