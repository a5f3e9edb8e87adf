// Who may have signed an installer: the system's verdict and the allowed
// publishers, by subject name or certificate thumbprint.

#include "updatemanager/src/InstallerPublisher.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

const std::string Thumbprint = "3f1a9c0e5b7d2468ace13579bdf02468ace13579bdf02468ace13579bdf0abcd";

Platform::CodeSignature SignedBy(const std::string& subject)
{
    Platform::CodeSignature signature;
    signature.trusted = true;
    signature.subject = subject;
    signature.thumbprint = Thumbprint;
    return signature;
}

struct PublisherCase
{
    const char* name;
    Platform::CodeSignature signature;
    std::vector<std::string> allowed;
    bool accepted;
    std::string logged;
};

TEST(InstallerPublisher, OnlyATrustedSignatureOfAnAllowedPublisherPasses)
{
    Platform::CodeSignature untrusted = SignedBy("Quorvel Test Publisher");
    untrusted.trusted = false;
    untrusted.problem = "No signature was present in the subject (2148204800)";
    const std::string colons = "3F:1A:9C:0E:5B:7D:24:68:AC:E1:35:79:BD:F0:24:68:AC:E1:35:79:BD:F0:24:68:"
                               "AC:E1:35:79:BD:F0:AB:CD";
    const std::vector<PublisherCase> cases{
        {"subject", SignedBy("Quorvel Test Publisher"), {"Other", "Quorvel Test Publisher"}, true, ""},
        {"subject in other case", SignedBy("Quorvel Test Publisher"), {"quorvel test PUBLISHER"}, true, ""},
        {"thumbprint", SignedBy("Anyone"), {Thumbprint}, true, ""},
        {"thumbprint as viewers show it", SignedBy("Anyone"), {colons}, true, ""},
        {"another publisher", SignedBy("Other Test Publisher"), {"Quorvel Test Publisher"}, false,
         "setup.exe is not run: it is signed by 'Other Test Publisher' (SHA-256 " + Thumbprint +
             "), who is not an allowed publisher"},
        {"part of a name", SignedBy("Quorvel Test Publisher"), {"Quorvel"}, false, "not an allowed publisher"},
        {"another thumbprint", SignedBy("Anyone"), {std::string(64, 'a')}, false, "not an allowed publisher"},
        {"not trusted though listed", untrusted, {"Quorvel Test Publisher"}, false,
         "setup.exe is not run: the system does not trust its code signature (No signature was "
         "present in the subject (2148204800))"},
    };
    for (const PublisherCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(SignedByAllowedPublisher(c.signature, c.allowed, "setup.exe"), c.accepted);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        }
    }
}
} // namespace
} // namespace Quorvel::Testing
