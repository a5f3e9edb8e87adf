// The system's verifier of Authenticode signatures on installers signed at
// test time (tests/installers/make.sh, run by CTest before these tests) by
// certificates of a test CA. (wine 8's verifier also accepts a chain that
// ends at a CA outside the ROOT store, which Windows refuses; that case is
// not tested here.)

#include "platform/CodeSignature.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

const std::string Installers = std::string(TEST_BIN_DIR) + "/test-installers/";

// The test CA in the user's ROOT store while a test runs, as an
// administrator would add a company's CA.
class CodeSignatures : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(RootStore("add")); }
    void TearDown() override { RootStore("remove"); }

    static bool RootStore(const std::string& verb)
    {
        const std::string program = std::string(TEST_BIN_DIR) + "/root_certificate.exe";
        return RunAndWait(program, {program, verb, Installers + "test-ca.crt"}).Succeeded();
    }
};

struct SignatureCase
{
    const char* file;
    bool trusted;
    const char* subject;
};

TEST_F(CodeSignatures, TheVerifierNamesTheSignerOfASoundSignatureOnly)
{
    const std::string listed = ReadFile(Installers + "signed.thumbprint").substr(0, 64);
    const SignatureCase cases[] = {
        {"signed.exe", true, "Quorvel Test Publisher"},
        {"signed-other.exe", true, "Other Test Publisher"},
        {"signed.msi", true, "Quorvel Test Publisher"},
        {"per-user.exe", false, ""},
        {"signed-modified.exe", false, ""},
    };
    for (const SignatureCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const CodeSignature signature = CheckCodeSignature(Installers + c.file);
        EXPECT_EQ(signature.trusted, c.trusted) << signature.problem;
        EXPECT_EQ(signature.subject, c.subject);
        EXPECT_EQ(signature.problem.empty(), c.trusted);
        if (std::string(c.subject) == "Quorvel Test Publisher")
        {
            EXPECT_EQ(signature.thumbprint, listed);
        }
    }
}

} // namespace
} // namespace Quorvel::Testing
