// The vendor guide's launchers, as the guide shows them (tests/docs/
// samples.cmake takes them out of the guide), against the real updater and a
// real resources-server: whatever the update does, the product starts, once,
// with its arguments; an update runs only when the server has a newer release.
#include "tests/resources-server/support/ToolProcess.h"

#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = boost::filesystem;

namespace Quorvel::Testing
{
namespace
{
struct Sample
{
    const char* name;
    const char* file;
};

struct Case
{
    const char* name;
    bool serverUp;
    const char* publishedSku;     // nullptr: nothing published
    const char* installedVersion; // nullptr: no VERSION file
    int installerExit;
    bool installs;                // the installer is run
};

// What a run left behind.
struct Outcome
{
    int launcherExit = -1;
    std::string product;   // one line per start: its arguments
    std::string installer; // one line per run: its arguments
    std::string version;
    std::string output;
};

class LauncherSample : public testing::TestWithParam<Sample>
{
protected:
    void Install(const Case& c)
    {
        fs::create_directories(temp / "opt/abc/bin");
        fs::create_directories(temp / "home");
        fs::copy_file(GetParam().file, launcher, fs::copy_options::overwrite_existing);
        fs::permissions(launcher, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exe);
        WriteScript(temp / "opt/abc/bin/abc-bin",
                    "echo \"$*\" >> '" + (temp / "product.txt") + "'\n");
        if (c.installedVersion != nullptr)
            WriteFile(temp / "opt/abc/VERSION", std::string(c.installedVersion) + "\n");
        WriteScript(temp / "setup.sh", "echo \"$*\" >> '" + (temp / "installer.txt") + "'\n" +
                                           "echo 2.1 > '" + (temp / "opt/abc/VERSION") +
                                           "'\nexit " + std::to_string(c.installerExit) + "\n");
    }

    std::string Publish(const Case& c)
    {
        fs::create_directories(temp / "releases");
        if (!c.serverUp)
            return "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
        server = std::make_unique<ServerProcess>(temp / "releases");
        if (c.publishedSku != nullptr)
        {
            const ToolRun run = RunTool({"publish", "--folder", temp / "releases", "--sku",
                                         c.publishedSku, "--version", "2.1", "--installer",
                                         temp / "setup.sh", "--base-url", server->BaseUrl()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        return server->BaseUrl();
    }

    Outcome Launch(const std::string& serverUrl)
    {
        const std::string home = temp / "home";
        const char* path = std::getenv("PATH");
        Poco::Pipe out;
        Poco::ProcessHandle handle = Poco::Process::launch(
            "/usr/bin/env",
            {"-u", "DISPLAY", "-u", "QUORVEL_LOG", "HOME=" + home,
             "XDG_DOWNLOAD_DIR=" + home + "/Downloads", "XDG_CONFIG_HOME=" + home + "/.config",
             std::string("PATH=") + TEST_BIN_DIR + ":" + (path ? path : "/usr/bin:/bin"),
             "ABC_SERVER=" + serverUrl, launcher, "--open", "a b.abc"},
            nullptr, &out, &out);
        Outcome outcome;
        Poco::PipeInputStream stream(out);
        Poco::StreamCopier::copyToString(stream, outcome.output);
        outcome.launcherExit = WaitBounded(handle, std::chrono::seconds(120));
        for (auto [file, text] : {std::pair{"product.txt", &outcome.product},
                                  std::pair{"installer.txt", &outcome.installer},
                                  std::pair{"opt/abc/VERSION", &outcome.version}})
            if (fs::exists(temp / file))
                *text = ReadFile(temp / file);
        return outcome;
    }

    TempDir temp;
    const std::string launcher = temp / "opt/abc/bin/abc";
    std::unique_ptr<ServerProcess> server;
};

const Case Cases[] = {
    {"server down", false, nullptr, "2.0", 0, false},
    {"newer release", true, "ABC", "2.0", 0, true},
    {"no version file yet", true, "ABC", nullptr, 0, true},
    {"up to date", true, "ABC", "2.1", 0, false},
    {"product unknown to the server", true, "XYZ", "2.0", 0, false},
    {"installer fails", true, "ABC", "2.0", 1, true},
};

TEST_P(LauncherSample, StartsTheProductWhateverTheUpdateDoes)
{
    for (const Case& c : Cases)
    {
        SCOPED_TRACE(c.name);
        Install(c);
        const Outcome outcome = Launch(Publish(c));
        EXPECT_EQ(outcome.launcherExit, 0) << outcome.output;
        EXPECT_EQ(outcome.product, "--open a b.abc\n") << outcome.output;
        EXPECT_EQ(outcome.installer, c.installs ? "/VERYSILENT\n" : "") << outcome.output;
        if (c.installs && c.installerExit == 0)
        {
            EXPECT_EQ(outcome.version, "2.1\n");
        }
        // The next case starts from nothing.
        server.reset();
        for (const char* left : {"opt", "home", "releases", "product.txt", "installer.txt"})
            fs::remove_all(temp / left);
    }
}

INSTANTIATE_TEST_SUITE_P(VendorGuide, LauncherSample,
                         testing::Values(Sample{"Shell", SHELL_LAUNCHER},
                                         Sample{"Cpp", CPP_LAUNCHER}),
                         [](const testing::TestParamInfo<Sample>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
} // namespace Quorvel::Testing
