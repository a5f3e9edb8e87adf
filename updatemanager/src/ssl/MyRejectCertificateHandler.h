#pragma once

#include <Poco/Net/InvalidCertificateHandler.h>

namespace Poco::Quorvel
{
// Rejects every certificate that failed verification, after one error line
// (category "web") with its details; records its subject and issuer for the
// cause of the failed request (RecordRejectedCertificate). Called by the TLS library only, on the
// thread that runs the handshake; it touches only the log and its arguments.
class MyRejectCertificateHandler : public Poco::Net::InvalidCertificateHandler
{
public:
    explicit MyRejectCertificateHandler(bool handleErrorsOnServerSide);
    ~MyRejectCertificateHandler() override;

    void onInvalidCertificate(const void* sender, Poco::Net::VerificationErrorArgs& error) override;
};
} // namespace Poco::Quorvel
