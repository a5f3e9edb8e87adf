#include "updatemanager/src/ssl/MyRejectCertificateHandler.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "updatemanager/src/FailureCause.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/VerificationErrorArgs.h>
#include <Poco/Net/X509Certificate.h>

namespace Poco::Quorvel
{
namespace
{
// Gives text such as "Sat, 01 Jan 2005 12:00:00 GMT", so the validity limits and the current time
// in the log entry can be compared directly.
std::string HttpDate(const Poco::DateTime& time)
{
    return Poco::DateTimeFormatter::format(time, Poco::DateTimeFormat::HTTP_FORMAT);
}
} // namespace

MyRejectCertificateHandler::MyRejectCertificateHandler(bool handleErrorsOnServerSide)
    : Poco::Net::InvalidCertificateHandler(handleErrorsOnServerSide)
{
}

MyRejectCertificateHandler::~MyRejectCertificateHandler() = default;

void MyRejectCertificateHandler::onInvalidCertificate(const void*,
                                                      Poco::Net::VerificationErrorArgs& error)
{
    const Poco::Net::X509Certificate& certificate = error.certificate();
    QUORVEL_LOG(LogCategories::Web, LogError,
                "Certificate rejected: " << error.errorMessage()
                                         << "; error number: " << error.errorNumber()
                                         << "; depth: " << error.errorDepth()
                                         << "; issuer: " << certificate.issuerName()
                                         << "; subject: " << certificate.subjectName()
                                         << "; serial number: " << certificate.serialNumber()
                                         << "; valid from: " << HttpDate(certificate.validFrom())
                                         << "; valid until: " << HttpDate(certificate.expiresOn())
                                         << "; now: " << HttpDate(Poco::DateTime()));
    ::Quorvel::UpdateManager::RecordRejectedCertificate(
        certificate.subjectName(), certificate.issuerName(), error.errorMessage());
    error.setIgnoreError(false);
}
} // namespace Poco::Quorvel
