#include "tests/support/TestCertificates.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <atomic>
#include <iterator>
#include <stdexcept>

namespace Quorvel::Testing
{
namespace
{
const char* const OpenSsl = "/usr/bin/openssl";

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

// What openssl writes to standard error is kept for the message of a failure.
void RunOpenSsl(const std::vector<std::string>& arguments)
{
    Poco::Pipe errors;
    Poco::ProcessHandle process =
        Poco::Process::launch(OpenSsl, arguments, nullptr, nullptr, &errors);
    // Read to the end before waiting: openssl could otherwise block on a full pipe while this side
    // waits for it to exit.
    Poco::PipeInputStream errorStream(errors);
    const std::string errorText((std::istreambuf_iterator<char>(errorStream)),
                                std::istreambuf_iterator<char>());
    if (process.wait() != 0)
        throw std::runtime_error("openssl " + Join(arguments, " ") + " failed: " + errorText);
}

// A request configuration: the subject and the extensions of the certificate.
std::string Config(const std::string& commonName, const std::vector<std::string>& extensions)
{
    // "prompt = no" takes the subject from the dn section instead of asking for it;
    // x509_extensions names the section that -x509 reads.
    return "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = ext\n"
           "[dn]\nCN = " + commonName + "\n[ext]\n" + Join(extensions, "\n") + "\n";
}

std::vector<std::string> NewKeyArguments(const std::string& config, const std::string& key,
                                         const std::string& certificate)
{
    // -x509 writes a certificate rather than a request, and -nodes leaves the key unencrypted, so
    // no passphrase is asked for.
    return {"req", "-x509", "-config", config, "-newkey", "ec", "-pkeyopt",
            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificate,
            "-days", "3"};
}
} // namespace

TestCertificates::TestCertificates()
{
    MakeCa("ca", "Quorvel Test CA");
    MakeCa("untrusted-ca", "Quorvel Untrusted Test CA");
    caFile = folder / "ca.pem";
    untrustedCaFile = folder / "untrusted-ca.pem";
    const std::vector<std::string> loopbackNames{"DNS:localhost", "IP:127.0.0.1"};
    localhost = Issue("localhost", loopbackNames, true);
    untrustedLocalhost = Issue("localhost", loopbackNames, false);
}

const TestCertificates& TestCertificates::Shared()
{
    // Built on the first call, even when threads race for it, and kept until the program ends.
    static const TestCertificates certificates;
    return certificates;
}

void TestCertificates::MakeCa(const std::string& name, const std::string& commonName)
{
    const std::string config = folder / (name + ".cnf");
    // The subject key identifier set here is what "authorityKeyIdentifier = keyid" in Issue refers
    // to.
    WriteFile(config, Config(commonName, {"basicConstraints = critical,CA:TRUE",
                                          "keyUsage = critical,keyCertSign,cRLSign",
                                          "subjectKeyIdentifier = hash"}));
    RunOpenSsl(NewKeyArguments(config, folder / (name + ".key"), folder / (name + ".pem")));
}

CertificateFiles TestCertificates::Issue(const std::string& commonName,
                                         const std::vector<std::string>& altNames,
                                         bool fromTrustedCa) const
{
    // Atomic and shared by all objects, so concurrent calls get different file names even for the
    // same common name.
    static std::atomic<int> counter{0};
    const std::string name = "server-" + std::to_string(counter++);
    const std::string config = folder / (name + ".cnf");
    std::vector<std::string> extensions{"basicConstraints = CA:FALSE",
                                        "keyUsage = critical,digitalSignature",
                                        "extendedKeyUsage = serverAuth",
                                        "subjectKeyIdentifier = hash",
                                        "authorityKeyIdentifier = keyid"};
    if (!altNames.empty())
        extensions.push_back("subjectAltName = " + Join(altNames, ","));
    WriteFile(config, Config(commonName, extensions));

    const std::string issuer = fromTrustedCa ? "ca" : "untrusted-ca";
    CertificateFiles files{folder / (name + ".pem"), folder / (name + ".key")};
    std::vector<std::string> arguments = NewKeyArguments(config, files.key, files.certificate);
    // These options make the issuer's key sign the certificate; -x509 alone would sign it with its
    // own new key.
    arguments.insert(arguments.end(), {"-CA", folder / (issuer + ".pem"), "-CAkey",
                                       folder / (issuer + ".key")});
    RunOpenSsl(arguments);
    return files;
}
} // namespace Quorvel::Testing
