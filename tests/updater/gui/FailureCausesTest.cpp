// The final line of a failed run, and the log's error line, name the cause:
// each case makes one fault with real servers (resources-server, plain and
// TLS) and runs the real program without a display, as a vendor's support
// would see it. The signature cases run the test build that takes its keys
// from the environment.
#include "tests/updater/gui/support/ProcessSupport.h"

#include "tests/resources-server/support/ToolProcess.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

#include "common/BuildSettings.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace fs = boost::filesystem;

namespace Quorvel::Testing
{
namespace
{
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";
const std::string KeyedProgram = std::string(TEST_BIN_DIR) + "/updater_test_keys";

std::string LastLine(const std::string& text)
{
    const std::vector<std::string> lines = SplitLines(text);
    return lines.empty() ? "" : lines.back();
}

class FailureCauses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(temp / "site");
        fs::create_directories(temp / "home");
        WriteScript(temp / "setup.sh", "exit 0\n"); // 17 bytes with its "#!/bin/sh" line
        const ToolRun keys = RunTool({"keygen", "--out", temp / "keys"});
        ASSERT_EQ(keys.exitCode, 0) << keys.err;
        publicKey = keys.out.substr(0, 64);
    }

    void Publish(const std::string& baseUrl, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"publish", "--folder", temp / "site", "--sku", "ABC",
                                           "--version", "2.0", "--installer", temp / "setup.sh",
                                           "--base-url", baseUrl, "--replace"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ToolRun run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    std::string Answer() const
    {
        return temp / (std::string("site/api/resources/soft/ABC/") +
                       Quorvel::BuildSettings::PlatformWord + "/latest");
    }

    // The installer the answer names, whichever revision it is.
    std::string Installer() const
    {
        for (fs::recursive_directory_iterator at(temp / "site/files"), end; at != end; ++at)
            if (at->path().filename() == "setup.sh")
                installer = at->path().string();
        return installer;
    }

    TempDir temp;
    std::string publicKey;
    mutable std::string installer;
};

struct Case
{
    const char* name;
    // Makes the fault; answers the --server value.
    std::function<std::string()> arrange;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> says; // each in the final line
    bool keyed = false;           // run with the test's public key trusted
};

TEST_F(FailureCauses, TheFinalLineAndTheLogNameTheCause)
{
    const std::string dead = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const CertificateFiles& untrusted = TestCertificates::Shared().LocalhostFromUntrustedCa();
    ServerProcess plain(temp / "site");
    ServerProcess tls(temp / "site", {"--tls-cert", untrusted.certificate, "--tls-key", untrusted.key});
    const std::string plainUrl = plain.BaseUrl();
    const auto publishPlain = [&] {
        Publish(plainUrl);
        return plainUrl;
    };
    const auto publishSigned = [&] {
        Publish(plainUrl, {"--sign-key", temp / "keys/release-signing.key"});
        return plainUrl;
    };
    const std::vector<Case> cases{
        {"host not found", [] { return std::string("http://no-such-host.invalid"); },
         {"--check"}, 3, {"no-such-host.invalid", "not found"}},
        {"a scheme it does not know", [] { return std::string("htp://127.0.0.1:1"); },
         {"--check"}, 2, {"--server takes", "htp://127.0.0.1:1"}},
        {"a port out of range", [] { return std::string("127.0.0.1:99999"); },
         {"--check"}, 2, {"--server takes", "99999"}},
        {"connection refused", [&] { return dead; }, {"--check"}, 3,
         {"connection refused"}},
        {"certificate not trusted", [&] { return tls.BaseUrl(); }, {"--check"}, 3,
         {"certificate", "not trusted", "subject", "localhost", "issuer",
          "Quorvel Untrusted Test CA"}},
        {"HTTPS against an HTTP server",
         [&] { return "https://127.0.0.1:" + std::to_string(plain.Port()); },
         {"--check"}, 3, {"TLS"}},
        {"a password in the server", [&] { return "http://user:secret@" + dead; },
         {"--check"}, 3, {"user:***@", "connection refused"}},
        {"download port refused",
         [&] {
             Publish("http://" + dead);
             return plainUrl;
         },
         {}, 6, {"connection refused"}},
        {"download not there",
         [&] {
             Publish(plainUrl);
             fs::remove(Installer());
             return plainUrl;
         },
         {}, 6, {"HTTP status 404"}},
        {"checksum",
         [&] {
             Publish(plainUrl);
             WriteFile(Installer(), "#!/bin/sh\nexit 1\n"); // the same 17 bytes
             return plainUrl;
         },
         {}, 6, {"checksum"}},
        {"scanner file missing", publishPlain, {"--check", "--scanner", temp / "none.json"}, 2,
         {"the scanner file " + (temp / "none.json") + " does not exist"}},
        {"scanner file not JSON",
         [&] {
             WriteFile(temp / "broken.json", "{\"scanner\": [");
             return publishPlain();
         },
         {"--check", "--scanner", temp / "broken.json"}, 2,
         {"cannot be read as a scanner definition"}},
        {"scanner file of another product",
         [&] {
             WriteFile(temp / "other.json",
                       "{\"scanner\": [{\"sku\": \"XYZ\", \"name\": \"X\"}]}");
             return publishPlain();
         },
         {"--check", "--scanner", temp / "other.json"}, 2, {"does not describe product ABC"}},
        {"not signed", publishPlain, {}, 6, {"not signed"}, true},
        {"bad signature",
         [&] {
             publishSigned();
             std::string answer = ReadFile(Answer());
             boost::replace_all(answer, "version 2.0\\n", "version 2.00\\n");
             WriteFile(Answer(), answer);
             return plainUrl;
         },
         {}, 6, {"signature", "not valid"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string server = c.arrange();
        std::vector<std::string> arguments{"-u", "DISPLAY", c.keyed ? KeyedProgram : UpdaterProgram,
                                           "--product-sku", "ABC", "--server", server, "--no-window"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        auto environment = UpdaterEnvironment("", temp / "home", temp / "updater.log");
        environment["QUORVEL_TEST_PUBLIC_KEYS"] = c.keyed ? publicKey : "";
        fs::remove(temp / "updater.log");
        ChildProcess updater("/usr/bin/env", arguments, environment);
        ASSERT_TRUE(updater.Wait(120000));
        EXPECT_EQ(updater.ExitCode(), c.exitCode) << updater.Errors();
        std::string line = LastLine(updater.Errors());
        // A refused command line: the reason, then the usage lines.
        if (c.exitCode == 2)
            line = SplitLines(updater.Errors()).front();
        std::string logged;
        for (const std::string& logLine : SplitLines(ReadFile(temp / "updater.log")))
            if (logLine.find("Update of ABC failed: ") != std::string::npos)
                logged = logLine;
        for (const std::string& cause : c.says)
        {
            EXPECT_NE(line.find(cause), std::string::npos) << cause << " in: " << line;
            // A refused command line ends before the update, which logs its end.
            if (c.exitCode != 2)
            {
                EXPECT_NE(logged.find(cause), std::string::npos)
                    << cause << " in the log: " << logged;
            }
        }
        for (const std::string& text : {line, ReadFile(temp / "updater.log")})
            EXPECT_EQ(text.find("secret"), std::string::npos) << "a password shown: " << text;
        fs::remove_all(temp / "home");
        fs::create_directories(temp / "home");
    }
}
} // namespace
} // namespace Quorvel::Testing
