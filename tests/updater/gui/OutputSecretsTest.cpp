// What the real program writes (the final line and progress on standard
// error, the console and --check lines on standard output, the log file and
// the log on standard output, record dumps included) never holds a secret
// from a URL, and never a line that a server started.
#include "tests/updater/gui/support/ProcessSupport.h"
#include "tests/updater/gui/support/ReleaseServer.h"

#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace Quorvel::Testing
{
namespace
{
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";

class OutputPaths : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(boost::filesystem::exists(UpdaterProgram)) << UpdaterProgram;
        boost::filesystem::create_directories(home);
        release.installer = InstallerScript(temp / "runs.txt", 0);
    }

    // Every output of one run, the log at debug level on standard output and
    // in the file.
    std::vector<std::pair<std::string, std::string>> Run(const std::string& server,
                                                         const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments{"-u", "DISPLAY", UpdaterProgram, "--product-sku",
                                           release.sku, "--server", server, "--no-window"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto environment = UpdaterEnvironment("", home, temp / "updater.log");
        environment["QUORVEL_LOG"] = "1";
        environment["QUORVEL_LOG_LEVEL"] = "0";
        ChildProcess updater("/usr/bin/env", arguments, environment);
        EXPECT_TRUE(updater.Wait(60000));
        return {{"standard error", updater.Errors()},
                {"standard output", updater.Output()},
                {"log file", ReadFile(temp / "updater.log")}};
    }

    TempDir temp;
    const std::string home = temp / "home";
    ReleaseServer releases;
    Release release;
};

TEST_F(OutputPaths, NoSecretOfAUrlReachesAnyOutput)
{
    const std::string closed = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const struct
    {
        const char* name;
        std::function<std::string(OutputPaths&)> server; // after setting up the release
        std::vector<std::string> options;
    } cases[] = {
        {"password of an unreachable server", [&](OutputPaths&) { return "http://user:s3cret@" + closed; }, {}},
        {"password of the server of a whole update",
         [](OutputPaths& test) {
             test.releases.Publish(test.release);
             test.releases.ServeInstaller(test.release);
             return "http://user:s3cret@" + test.releases.Host();
         },
         {}},
        {"token in the link of a whole update",
         [](OutputPaths& test) {
             test.release.installerName = "setup.sh?token=s3cret#s3cret";
             test.releases.Publish(test.release);
             test.releases.server.ServeFile("/files/setup.sh", test.release.installer);
             return test.releases.Host();
         },
         {}},
        {"token in the link, --check",
         [](OutputPaths& test) {
             test.release.installerName = "setup.sh?token=s3cret";
             test.releases.Publish(test.release);
             return test.releases.Host();
         },
         {"--check"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        release = Release{};
        release.installer = InstallerScript(temp / "runs.txt", 0);
        boost::filesystem::remove(temp / "updater.log");
        const std::string server = c.server(*this);
        for (const auto& [path, text] : Run(server, c.options))
        {
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << path << ":\n" << text;
            EXPECT_NE(text.find(path == "standard output" ? "[LOG]" : ""), std::string::npos);
        }
    }
    // The link's query named no file: the record dump names setup.sh.
    EXPECT_NE(ReadFile(temp / "updater.log").find("/Quorvel Updater/ABC/setup.sh\n"),
              std::string::npos);
}

// A server's texts reach the log and the console escaped: none of them can
// end a line and start one of its own, nor send a terminal control.
TEST_F(OutputPaths, AServerCannotStartALine)
{
    const std::string forged = "\r\n[LOG] 0      | 1     | forged \x1b[2J\x07";
    const std::string answer =
        "{\"resources\": [{\"product_sku\": \"OTHER\\r\\n[LOG] forged\\u001b]0;t\\u0007\","
        " \"version\": \"1\", \"permalink\": \"http://h/x\", \"resources_site_link\": \"http://h\"},"
        "{\"product_sku\": \"ABC\", \"name\": \"ABC\\r\\n[LOG] forged\\u001b[2J\","
        " \"version\": \"2.0\","
        " \"permalink\": \"" +
        releases.server.Url("/files/setup.exe") +
        "\", \"resources_site_link\": \"http://h\", \"size\": 3, \"checksum\": \"x\\n[LOG] forged\\u0007\"}]}";
    releases.server.Serve(releases.ResourcesRoute("ABC"),
                          Response{200, answer, {{"Content-Type", "application/json"}}});
    releases.server.Serve("/files/setup.exe",
                          Response{500, "body" + forged, {{"X-Note", "a\x1b[2Jb"}}});
    for (const auto& options : {std::vector<std::string>{"--check"}, std::vector<std::string>{}})
        for (const auto& [path, text] : Run(releases.Host(), options))
        {
            SCOPED_TRACE(path);
            EXPECT_EQ(text.find("\n[LOG] forged"), std::string::npos) << text;
            EXPECT_EQ(text.find("\r"), std::string::npos) << text;
            EXPECT_EQ(text.find("\x1b"), std::string::npos) << text;
            EXPECT_EQ(text.find("\x07"), std::string::npos) << text;
            if (path != "standard error")
            {
                EXPECT_NE(text.find("forged"), std::string::npos) << "the text is shown, escaped";
            }
        }
}
} // namespace
} // namespace Quorvel::Testing
