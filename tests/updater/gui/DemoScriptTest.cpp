// The README's main-job command, scripts/demo.sh, run from the source folder
// as a reader runs it, on this build folder and with a temporary home folder:
// once without a display (the updater under Xvfb, a screenshot saved) and once
// on a display with the log switched on. Both runs share the build folder's
// demo/ folder, so they are one test.
#include "tests/updater/gui/support/GuiTestSupport.h"
#include "tests/updater/gui/support/ProcessSupport.h"

#include "tests/support/ReadmeCommands.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <regex>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;

constexpr int DemoTimeoutMs = 130000;
const std::string Version = "2.0.1";
const juce::Colour PanelBackground(0xfff7f7f7);

std::string RegexEscaped(const std::string& text)
{
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string escaped;
    for (const char c : text)
    {
        if (special.find(c) != std::string::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

class DemoScript : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(home); }

    void TearDown() override
    {
        if (HasFailure() && demo != nullptr)
            std::cout << "demo output:\n" << demo->Output() << "\nerrors:\n" << demo->Errors()
                      << std::endl;
    }

    // Runs a README command line with /bin/sh in the source folder; an empty
    // display runs it without one. Its exit code, or -1 on a time-out.
    int Run(const std::string& command, const std::string& displayName)
    {
        std::vector<std::string> arguments{"-C", Readme::SourceRoot()};
        // Nothing of the test's own environment may steer the demo.
        for (const char* name : {"DISPLAY", "XDG_DOWNLOAD_DIR", "QUORVEL_LOG", "QUORVEL_LOG_LEVEL",
                                 "QUORVEL_LOG_FILE", "QUORVEL_DEMO_HOME", "DEMO_PORT",
                                 "DEMO_VERSION", "BUILD_JOBS"})
            arguments.insert(arguments.end(), {"-u", name});
        arguments.insert(arguments.end(),
                         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                          "BUILD_DIR=" + buildFolder});
        if (!displayName.empty())
            arguments.push_back("DISPLAY=" + displayName);
        arguments.insert(arguments.end(), {"/bin/sh", "-c", command});
        demo = std::make_unique<ChildProcess>("/usr/bin/env", arguments,
                                              std::map<std::string, std::string>{});
        return demo->Wait(DemoTimeoutMs) ? demo->ExitCode() : -1;
    }

    // The updater command line the demo printed, matched against the
    // README's form of it; its PORT and TIME, empty when it is not there.
    std::pair<std::string, std::string> PrintedUpdaterCommand() const
    {
        std::string form = Readme::DemoUpdater;
        ReplaceFirst(form, "build/", buildFolder + "/");
        ReplaceFirst(form, "~", home);
        form = RegexEscaped(form);
        ReplaceFirst(form, "PORT", "([0-9]+)");
        ReplaceFirst(form, "TIME", "([0-9:]+)");
        const std::regex pattern(form);
        std::smatch match;
        for (const std::string& line : SplitLines(demo->Output()))
            if (std::regex_match(line, match, pattern))
                return {match[1], match[2]};
        return {};
    }

    // What the README promises of every run: the demo product installed in
    // the home folder, relaunched with its arguments, the download cleaned
    // up, the server's log kept and the server stopped.
    void ExpectUpdatedProduct()
    {
        const std::string output = demo->Output();
        const auto [port, time] = PrintedUpdaterCommand();
        ASSERT_FALSE(port.empty()) << "no updater command of the README's form";
        EXPECT_NE(output.find("\nQuorvel demo product: updated to version " + Version + "\n"),
                  std::string::npos);
        EXPECT_NE(output.find("\nQuorvel demo product: started with: --from-demo " + time + "\n"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(home + "/.local/share/quorvel-demo/demo-product"));
        EXPECT_TRUE(fs::is_empty(home + "/Downloads/Quorvel Updater/QVDEMO"));

        const std::vector<std::string> log = SplitLines(ReadFile(buildFolder + "/demo/server.log"));
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front().rfind("serving ", 0), 0u) << log.front();
        EXPECT_EQ(log.back(), "stopped");
        EXPECT_FALSE(AcceptsConnections(static_cast<uint16_t>(std::stoi(port)))) << "the server still runs";
    }

    TempDir temp;
    const std::string home = temp / "home";
    const std::string buildFolder = fs::canonical(std::string(TEST_BIN_DIR) + "/..").string();
    std::unique_ptr<ChildProcess> demo;
};

TEST_F(DemoScript, UpdatesTheDemoProductWithoutAndWithADisplayAsTheReadmeSays)
{
    for (const std::string& command : {Readme::Demo, Readme::DemoWithLog, Readme::DemoUpdater})
        EXPECT_EQ(Readme::TextsNotShowing(command), 0) << command;

    ASSERT_EQ(Run(Readme::Demo, ""), 0);
    ExpectUpdatedProduct();
    // The window at work, captured under Xvfb.
    const std::string screenshot = buildFolder + "/demo/screenshot.png";
    const juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(screenshot));
    ASSERT_TRUE(picture.isValid()) << screenshot;
    EXPECT_EQ(picture.getWidth(), 1280);
    EXPECT_EQ(picture.getHeight(), 800);
    EXPECT_GT(CountPixels(picture, picture.getBounds(),
                          [](juce::Colour p) { return SameColour(p, PanelBackground, 2); }),
              20000);
    EXPECT_EQ(demo->Output().find("[LOG]"), std::string::npos) << "the log is off by default";

    PrivateDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    ASSERT_EQ(Run(Readme::DemoWithLog, display.Name()), 0);
    ExpectUpdatedProduct();
    EXPECT_FALSE(fs::exists(screenshot)) << "a display of its own takes no screenshot";
    EXPECT_NE(demo->Output().find("| debug  | "), std::string::npos) << "level 0 shows debug lines";
}
} // namespace
} // namespace Quorvel::Testing
