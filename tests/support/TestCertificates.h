#pragma once

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace Quorvel::Testing
{
// A server's certificate chain and unencrypted private key, as PEM files.
struct CertificateFiles
{
    std::string certificate;
    std::string key;
};

// Test certificates made with the openssl tool in a folder of their own, which
// goes with the object: a trusted test CA, a second CA that nobody trusts, and
// server certificates (ECDSA P-256, valid for a few days) issued by either.
// Throws std::runtime_error when openssl fails.
class TestCertificates
{
public:
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Made once per process, on first use.
    static const TestCertificates& Shared();

    const std::string& CaFile() const { return caFile; }
    const std::string& UntrustedCaFile() const { return untrustedCaFile; }
    // For 127.0.0.1 and localhost, issued by the trusted CA.
    const CertificateFiles& Localhost() const { return localhost; }
    // For 127.0.0.1 and localhost, issued by the untrusted CA.
    const CertificateFiles& LocalhostFromUntrustedCa() const { return untrustedLocalhost; }

    // A new certificate with common name `commonName` and the subject
    // alternative names `altNames` (such as "DNS:localhost", "IP:127.0.0.1").
    CertificateFiles Issue(const std::string& commonName, const std::vector<std::string>& altNames,
                           bool fromTrustedCa = true) const;

private:
    void MakeCa(const std::string& name, const std::string& commonName);

    TempDir folder;
    std::string caFile;
    std::string untrustedCaFile;
    CertificateFiles localhost;
    CertificateFiles untrustedLocalhost;
};
} // namespace Quorvel::Testing
