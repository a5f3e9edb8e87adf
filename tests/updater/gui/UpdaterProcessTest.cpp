// The real program, build/bin/updater, run as a process on an X server of the
// test's own, against the test server, with a temporary home folder.
#include "tests/updater/gui/support/GuiTestSupport.h"
#include "tests/updater/gui/support/ProcessSupport.h"
#include "tests/updater/gui/support/ReleaseServer.h"
#include "tests/updater/gui/support/X11Probe.h"

#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

#include "common/BuildSettings.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/filesystem/operations.hpp>

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
// TEST_BIN_DIR has to reach this file as a string literal from the build. The updater and the
// argument recorder are expected side by side in that folder; SetUp checks that the updater exists
// before any test starts it.
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";
const std::string RecorderProgram = std::string(TEST_BIN_DIR) + "/record_arguments";
const std::string ScreenshotFolder = std::string(TEST_BIN_DIR) + "/../screenshots";
const std::string WindowTitle = "Auto Update";

// Compared as a whole with the program's standard output, so a change to the usage text in the
// program, down to a line break, has to be made here too.
const char* const UsageText =
    "Usage: updater --product-sku SKU [--server URL] [--affinity AFFINITY] "
    "[-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
    "Example: updater --product-sku myproduct --affinity staging -- "
    "\"/Application/Quorvel/My Product.app\" myarg1 myarg2\n";

// Where the window's controls are, from its top-left corner: a one-pixel
// border, the 46-pixel title bar with the close button at its right end,
// then the 500 x 120 panel.
constexpr int Border = 1;
// With the border this gives the full window: 500 + 2 x 1 = 502 wide and 1 + 46 + 120 + 1 = 168
// high, the sizes that the window's own test checks.
constexpr int TitleBar = 46;
// Gives screen coordinates. The integer divisions matter: the button is 46 - 46 / 8 = 41 wide and
// sits 41 / 4 = 10 pixels left of the border. A 502-pixel window at (0, 0) gives (502 - 1 - 10 -
// 20, 1 + 23) = (471, 24), the middle of a button that covers x 450 to 490.
juce::Point<int> CloseButtonCentre(const WindowInfo& window)
{
    const int buttonWidth = TitleBar - TitleBar / 8;
    return {window.x + window.width - Border - buttonWidth / 4 - buttonWidth / 2,
            window.y + Border + TitleBar / 2};
}
// Turns a point of the panel into screen coordinates for a click. With the window at (0, 0), the
// panel point (375, 80) becomes (376, 127), the centre of QuitButton below.
juce::Point<int> PanelPoint(const WindowInfo& window, int x, int y)
{
    return {window.x + Border + x, window.y + Border + TitleBar + y};
}
// The panel's progress bar and buttons within the window.
const juce::Rectangle<int> Bar(Border + 25, Border + TitleBar + 55, 450, 40);
// Like Bar, the button areas are relative to the captured picture, not to the screen. They lie
// inside the bar's area, so a picture shows either the bar or the buttons there. Each holds 110 x
// 30 = 3300 pixels, which leaves the tests' limit of 1000 grey ones plenty of room for the
// caption.
const juce::Rectangle<int> LaunchButton(Border + 70, Border + TitleBar + 65, 110, 30);
const juce::Rectangle<int> QuitButton(Border + 320, Border + TitleBar + 65, 110, 30);
const juce::Colour Blue(0xff00bcfa);
const juce::Colour ButtonGrey(0xff47464d);

int CountColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return CountPixels(image, area, [colour](juce::Colour p) { return SameColour(p, colour, 2); });
}

// How far the bar is filled, read from its top row, which no text reaches.
int BlueWidth(const juce::Image& image)
{
    // The strip is one pixel high, so the number of matching pixels is the width itself: 0 for an
    // empty bar, 225 for a half full one, 450 for a full one.
    return CountColour(image, Bar.withHeight(1), Blue);
}

// Each test prepares `release` and the server, starts the program with Run and then judges it from
// outside: by exit code, output, files on disk, recorded requests and pictures of its window. The
// order of the members matters, since the paths are built from `temp` and the probe connects to
// `display`. Destruction runs the other way round, so the process object goes before the server,
// the display and the folder it uses.
class UpdaterProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, which therefore has to
        // cope with a process that was never started.
        ASSERT_TRUE(boost::filesystem::exists(UpdaterProgram)) << UpdaterProgram;
        ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
        probe = std::make_unique<X11Probe>(display.Name());
        ASSERT_TRUE(probe->IsOpen());
        boost::filesystem::create_directories(home);
        // The default installer succeeds and notes its argument in the marker file. Tests that
        // need a failing, longer or different installer replace it before they publish the
        // release, so that the announced data fits the served bytes.
        release.installer = InstallerScript(marker, 0);
    }

    void TearDown() override
    {
        if (HasFailure() && updater != nullptr)
        {
            std::cout << "updater output:\n" << updater->Output() << "\nerrors:\n"
                      << updater->Errors() << "\nlog:\n"
                      << ReadFile(temp / "updater.log") << std::endl;
        }
        // Comes after the printing above, because the output and errors are read through this
        // object.
        updater.reset();
    }

    // Returned by value, so a test can add variables for one process without touching the others,
    // as the replacement test does with QV_WHO.
    std::map<std::string, std::string> Environment() const
    {
        return UpdaterEnvironment(display.Name(), home, temp / "updater.log");
    }

    // The SKU is fixed here, so this path serves only the tests that update ABC.
    std::string Downloads() const { return home + "/Downloads/Quorvel Updater/ABC"; }

    // What follows "--" belongs to the product. The recorder takes its first argument as the file
    // to write to. "two words" would show an argument split at its space, and "--server" would
    // show the updater reading an option that is not its own.
    std::vector<std::string> RelaunchArguments() const
    {
        return {"--", RecorderProgram, relaunchRecord, "two words", "--server", "last"};
    }

    // The updater's own options come before the "--" of the relaunch arguments. A test that adds
    // an option has to insert it at the front; appended, it would be handed to the product
    // instead.
    std::vector<std::string> UpdateArguments(const std::string& sku = "ABC") const
    {
        std::vector<std::string> arguments{"--product-sku", sku, "--server", releases.Host()};
        for (const std::string& argument : RelaunchArguments())
            arguments.push_back(argument);
        return arguments;
    }

    // The new process starts before the assignment drops the previous object, so a test that runs
    // the program repeatedly waits for the earlier run to end first. Otherwise two updaters would
    // share one home folder.
    void Run(const std::vector<std::string>& arguments)
    {
        updater = std::make_unique<ChildProcess>(UpdaterProgram, arguments, Environment());
    }

    // Waits for the process to end; its exit code, or -1 on a time-out.
    int Finish(int timeoutMs = 60000)
    {
        // No test expects -1, so a program that hangs fails the comparison of its exit code. It is
        // not stopped here.
        if (!updater->Wait(timeoutMs))
            return -1;
        return updater->ExitCode();
    }

    WindowInfo Window(int timeoutMs = 20000) { return probe->FindWindow(WindowTitle, timeoutMs); }

    // Pictures of the window until one is `wanted`; the last one taken when
    // none is. The window is looked for afresh each time: while it starts,
    // the program replaces it once (staying on top takes a new X window).
    juce::Image WaitForPicture(const std::function<bool(const juce::Image&)>& wanted,
                               int timeoutMs)
    {
        juce::Image last;
        // The outcome of the wait is dropped on purpose. The caller tests the returned picture
        // again, and so reports what was really on screen instead of a bare time-out.
        WaitUntil(
            [&] {
                // Kept in the fixture, so that a test can work out where to click from the same
                // window that the returned picture shows.
                window = Window(1000);
                const juce::Image picture =
                    window.IsValid() ? probe->Capture(window) : juce::Image();
                // Covers both a window that was not found and a capture that failed. The previous
                // good picture stays in `last`, and the polling goes on.
                if (!picture.isValid())
                    return false;
                last = picture;
                return wanted(picture);
            },
            std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(20));
        return last;
    }

    void SaveScreenshot(const juce::Image& image, const std::string& name)
    {
        // A fatal assertion in a helper leaves only the helper; the calling test carries on with
        // its own checks.
        ASSERT_TRUE(image.isValid());
        const std::string path = ScreenshotFolder + "/" + name;
        ASSERT_TRUE(WritePng(image, path)) << path;
        // canonical throws for a path that does not exist, so it has to come after the picture was
        // written.
        std::cout << "screenshot: " << boost::filesystem::canonical(path).string() << std::endl;
    }

    // Declared first: the paths below are built from it during construction, and the folder
    // outlasts every other member.
    TempDir temp;
    const std::string home = temp / "home";
    const std::string marker = temp / "installer-runs.txt";
    const std::string relaunchRecord = temp / "relaunched.txt";
    PrivateDisplay display;
    std::unique_ptr<X11Probe> probe;
    ReleaseServer releases;
    Release release;
    std::unique_ptr<ChildProcess> updater;
    WindowInfo window;
};

TEST_F(UpdaterProcess, WholeUpdateEndsWithTheProductRelaunchedWithItsArguments)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    std::vector<std::string> arguments = UpdateArguments();
    arguments.insert(arguments.begin(), {"--affinity", "staging"});
    Run(arguments);

    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(SplitLines(ReadFile(relaunchRecord)),
              (std::vector<std::string>{"[" + relaunchRecord + "]", "[two words]", "[--server]",
                                        "[last]"}));
    EXPECT_EQ(SplitLines(ReadFile(marker)), std::vector<std::string>{"/VERYSILENT"});
    EXPECT_GE(probe->MappedWindowCount(), 1);
    // The completed install removes the installer and its confirm file.
    EXPECT_FALSE(boost::filesystem::exists(Downloads() + "/setup.exe"));
    EXPECT_FALSE(boost::filesystem::exists(Downloads() + "/setup.exe.confirm"));
    const std::vector<RecordedRequest> requests = releases.server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, releases.ResourcesRoute("ABC"));
    EXPECT_EQ(requests.front().Field(BuildSettings::AffinityField), "staging");
}

int64_t SizeOrZero(const std::string& path)
{
    boost::system::error_code error;
    const auto size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

TEST_F(UpdaterProcess, KilledMidDownloadItResumesAtTheNextStartWithIfRange)
{
    // The shell never reads the padding after "exit".
    release.installer = InstallerScript(marker, 0) + std::string(600000, '#');
    releases.Publish(release);
    const std::string route = releases.InstallerRoute(release);
    const std::string etag = "\"abc-2.0\"";
    TestServer& server = releases.server;
    const std::string installer = release.installer;
    server.ServeBody(route, ScriptedBody()
                                .Field("ETag", etag)
                                .Trickle(installer, 16384, std::chrono::milliseconds(50)));
    Run(UpdateArguments());
    const std::string partial = Downloads() + "/setup.exe";
    ASSERT_TRUE(WaitUntil([&] { return SizeOrZero(partial) >= 200000; },
                          std::chrono::seconds(30)));
    updater->Kill();
    ASSERT_TRUE(updater->Wait(10000));
    const int64_t kept = SizeOrZero(partial);
    ASSERT_LT(kept, static_cast<int64_t>(installer.size()));
    EXPECT_TRUE(boost::filesystem::exists(partial + ".partial"));
    EXPECT_FALSE(boost::filesystem::exists(marker));

    server.ServeFile(route, installer, FileOptions(true, "", etag));
    server.ClearRequests();
    Run(UpdateArguments());
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(SplitLines(ReadFile(marker)), std::vector<std::string>{"/VERYSILENT"});
    EXPECT_TRUE(boost::filesystem::exists(relaunchRecord));
    std::vector<RecordedRequest> downloads;
    for (const RecordedRequest& request : server.Requests())
        if (request.target == route)
            downloads.push_back(request);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].Field("Range"), "bytes=" + std::to_string(kept - 32768) + "-");
    EXPECT_EQ(downloads[0].Field("If-Range"), etag);
    EXPECT_FALSE(boost::filesystem::exists(partial));
    EXPECT_FALSE(boost::filesystem::exists(partial + ".partial"));
}

TEST_F(UpdaterProcess, AConfirmedInstallerFromAnEarlierRunIsInstalledWithoutDownloading)
{
    releases.Publish(release);
    // Nothing to download: only what is on disk can be installed.
    const std::string folder = Downloads();
    boost::filesystem::create_directories(folder);
    boost::filesystem::permissions(home + "/Downloads/Quorvel Updater",
                                   boost::filesystem::owner_all);
    boost::filesystem::permissions(folder, boost::filesystem::owner_all);
    WriteFile(folder + "/setup.exe", release.installer);
    boost::filesystem::permissions(folder + "/setup.exe", boost::filesystem::owner_all);
    // Size, checksum and extension all describe the very bytes written above. The test depends on
    // this match, because the server has no route for the installer.
    WriteFile(folder + "/setup.exe.confirm",
              "{\"size\": \"" + std::to_string(release.installer.size()) + "\", \"checksum\": \"" +
                  Md5Of(release.installer) + "\", \"extension\": \".exe\"}\n");
    Run(UpdateArguments());

    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(SplitLines(ReadFile(marker)), std::vector<std::string>{"/VERYSILENT"});
    EXPECT_TRUE(boost::filesystem::exists(relaunchRecord));
    // The resources request is still allowed; only a request for the installer itself would show a
    // download.
    for (const RecordedRequest& request : releases.server.Requests())
        EXPECT_NE(request.target, releases.InstallerRoute(release));
}

TEST_F(UpdaterProcess, WrongChecksumFailsTheUpdateWithoutRelaunch)
{
    release.checksum = std::string(32, '0');
    releases.Publish(release);
    releases.ServeInstaller(release);
    Run(UpdateArguments());

    EXPECT_EQ(Finish(), 6) << "download failed";
    EXPECT_NE(updater->Errors().find("could not be downloaded or verified: its MD5 checksum is "
                                     "not the one the answer gives (exit code 6)"),
              std::string::npos);
    EXPECT_FALSE(boost::filesystem::exists(relaunchRecord));
    EXPECT_FALSE(boost::filesystem::exists(marker)) << "the installer must not run";
    EXPECT_GE(probe->MappedWindowCount(), 1);
    EXPECT_NE(ReadFile(temp / "updater.log").find("to download error"), std::string::npos);
}

// The screenshot lands in the build folder's screenshots/update-failed.png.
TEST_F(UpdaterProcess, UpdateFailedIsStillOnScreenASecondAfterTheFailure)
{
    release.checksum = std::string(32, '0');
    releases.Publish(release);
    releases.ServeInstaller(release);
    Run(UpdateArguments());

    // The log line marks the moment of the failure without needing a picture, so the pause can be
    // timed from there.
    const std::string failureLine = "Update of ABC failed: the installer of ABC could not be";
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(temp / "updater.log").find(failureLine) != std::string::npos; },
        std::chrono::seconds(30), std::chrono::milliseconds(10)));
    // Taken after the line was seen, so the time measured from here comes out a little shorter
    // than the real pause, never longer.
    const auto failed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    window = Window(1000);
    ASSERT_TRUE(window.IsValid()) << "the window closed with the failure";
    const juce::Image picture = probe->Capture(window);
    SaveScreenshot(picture, "update-failed.png");
    EXPECT_TRUE(updater->IsRunning());
    // Dark letters on the message line; the bar is empty.
    const juce::Rectangle<int> messageLine(Border, Border + TitleBar, 500, 60);
    EXPECT_GT(CountPixels(picture, messageLine, [](juce::Colour p) { return MaxChannel(p) < 80; }),
              50);
    EXPECT_EQ(BlueWidth(picture), 0);

    EXPECT_EQ(Finish(20000), 6);
    EXPECT_GE(std::chrono::steady_clock::now() - failed, std::chrono::milliseconds(2500));
    EXPECT_FALSE(boost::filesystem::exists(relaunchRecord));
}

TEST_F(UpdaterProcess, BadCommandLinePrintsTheUsageAndShowsNoWindow)
{
    // In turn: no arguments, no SKU option, a SKU option without a value, an empty SKU, and an
    // affinity option without a value after a good SKU.
    const std::vector<std::vector<std::string>> commandLines{
        {},
        {"--server", releases.Host()},
        {"--product-sku"},
        {"--product-sku", ""},
        {"--product-sku", "ABC", "--affinity"},
    };
    releases.Publish(release);
    for (const std::vector<std::string>& commandLine : commandLines)
    {
        Run(commandLine);
        EXPECT_EQ(Finish(20000), 2) << commandLine.size() << " arguments";
        EXPECT_EQ(updater->Output(), UsageText);
    }
    // Checked after the loop, so both totals cover all five command lines.
    EXPECT_EQ(probe->MappedWindowCount(), 0);
    EXPECT_TRUE(releases.server.Requests().empty());
}

// The installer is replaced at its path right after the first updater has
// downloaded and checked it, while it is on its way to be run: by a second
// updater of the same SKU in the same home (it waits in its resources request
// until then; the lock per SKU may also turn it away), or by any local
// process. The first must never run a file it did not check. Each installer
// records which updater started it (the updaters' environments differ).
TEST_F(UpdaterProcess, AnInstallerReplacedAfterItsCheckIsNeverRun)
{
    for (const bool bySecondUpdater : {true, false})
    {
        SCOPED_TRACE(bySecondUpdater ? "replaced by a second updater" : "replaced by a local process");
        // A confirmed installer left by the first pass would be installed without a download, and
        // the second pass would then not test the replacement.
        boost::filesystem::remove_all(home);
        boost::filesystem::create_directories(home);
        const std::string runs = temp / "runs.txt";
        boost::filesystem::remove(runs);
        release.installerName = "setup.sh";
        // The line names both the file and the updater that ran it: "good first" is the checked
        // installer run by the first updater, "bad first" the replacement run by it.
        release.installer = "#!/bin/sh\necho \"good $QV_WHO\" >> '" + runs + "'\n";
        releases.Publish(release);
        releases.ServeInstaller(release);

        ReleaseServer other;
        Release replacement = release;
        replacement.installer = "#!/bin/sh\necho \"bad $QV_WHO\" >> '" + runs + "'\n";
        // Atomic, because the server evaluates the condition while this thread is busy waiting for
        // files and processes.
        std::atomic<bool> firstHasItsInstaller{false};
        other.Publish(replacement, [&] { return firstHasItsInstaller.load(); });
        other.ServeInstaller(replacement);

        std::unique_ptr<ChildProcess> second;
        if (bySecondUpdater)
        {
            // A log of its own keeps the first updater's log readable when it is printed with a
            // failure.
            std::map<std::string, std::string> environment =
                UpdaterEnvironment(display.Name(), home, temp / "second.log");
            environment["QV_WHO"] = "second";
            second = std::make_unique<ChildProcess>(
                UpdaterProgram, std::vector<std::string>{"--product-sku", "ABC", "--server", other.Host()},
                environment);
            // The first updater starts only after the second is held in its resources request, so
            // the second cannot finish before the first has its installer.
            ASSERT_TRUE(WaitUntil([&] { return !other.server.Requests().empty(); },
                                  std::chrono::seconds(30), std::chrono::milliseconds(5)));
        }
        std::map<std::string, std::string> firstEnvironment = Environment();
        firstEnvironment["QV_WHO"] = "first";
        updater = std::make_unique<ChildProcess>(
            UpdaterProgram, std::vector<std::string>{"--product-sku", "ABC", "--server", releases.Host()},
            firstEnvironment);

        const std::string installer = Downloads() + "/setup.sh";
        // Polled every millisecond, because the replacement has to fall into the short time
        // between the confirm file's appearance and the installer's start.
        ASSERT_TRUE(WaitUntil([&] { return boost::filesystem::exists(installer + ".confirm"); },
                              std::chrono::seconds(60), std::chrono::milliseconds(1)));
        if (bySecondUpdater)
        {
            firstHasItsInstaller = true;
        }
        else
        {
            WriteFile(temp / "replacement", replacement.installer);
            boost::filesystem::permissions(temp / "replacement", boost::filesystem::owner_all);
            // The replacement is written and made executable beside the target and then renamed
            // over it. A rename swaps the file in one step, so the updater never finds a
            // half-written one at the path.
            boost::filesystem::rename(temp / "replacement", installer);
        }
        // Each either installs and ends, or shows "Install failed." and stays.
        if (second != nullptr)
            second->Wait(20000);
        updater->Wait(5000);
        if (second != nullptr)
            second->Terminate();
        updater->Terminate();

        // Only "bad first" is wrong. The second updater may run the replacement, which is the
        // installer its own server announced, and no line at all is fine too.
        for (const std::string& line : SplitLines(ReadFile(runs)))
            EXPECT_NE(line, "bad first") << "the first updater ran a file it did not check\n"
                                         << ReadFile(temp / "updater.log");
    }
}

TEST_F(UpdaterProcess, ProductUnknownToTheServerEndsWithItsExitCodeBeforeAnyWindow)
{
    releases.PublishNothing("ABC");
    Run(UpdateArguments());
    EXPECT_EQ(Finish(20000), 4);
    EXPECT_EQ(updater->Errors(), "updater: the resources server " + releases.Host() +
                                     " has no release of product ABC (exit code 4)\n");
    // Asked, but nothing to show.
    EXPECT_EQ(releases.server.Requests().size(), 1u);

    // A server that does not know the route at all.
    Run(UpdateArguments("XYZ"));
    // An unknown route ends with the same exit code as an answer without the product.
    EXPECT_EQ(Finish(20000), 4);

    EXPECT_EQ(probe->MappedWindowCount(), 0);
    EXPECT_FALSE(boost::filesystem::exists(relaunchRecord));
}

TEST_F(UpdaterProcess, CloseButtonDuringDownloadEndsWithoutRelaunch)
{
    release.installer += std::string(4 * 1024 * 1024, '#');
    releases.Publish(release);
    // About 80 KiB a second: the download lasts far longer than the test.
    releases.server.ServeBody(
        releases.InstallerRoute(release),
        ScriptedBody().Trickle(release.installer, 4096, std::chrono::milliseconds(50)));
    Run(UpdateArguments());

    // Some blue in the bar: the window is set up and its timer runs.
    const juce::Image picture =
        WaitForPicture([](const juce::Image& p) { return BlueWidth(p) > 0; }, 30000);
    ASSERT_GT(BlueWidth(picture), 0);
    const juce::Point<int> close = CloseButtonCentre(window);
    probe->Click(close.x, close.y);

    EXPECT_EQ(Finish(20000), 8) << "cancelled by the user";
    EXPECT_FALSE(boost::filesystem::exists(relaunchRecord));
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

// The two screenshots of the window land in the build folder's screenshots/.
TEST_F(UpdaterProcess, ScreenshotsDuringDownloadAndAfterInstallFailed)
{
    // A slow download (about four seconds) that ends in a failing installer.
    release.installer = InstallerScript(marker, 1) + std::string(600 * 1024, '#');
    releases.Publish(release);
    releases.server.ServeBody(
        releases.InstallerRoute(release),
        ScriptedBody().Trickle(release.installer, 4096, std::chrono::milliseconds(25)));
    Run(UpdateArguments());

    // The first picture once the bar is half full shows the percentage
    // across the edge of the blue part.
    const juce::Image downloading =
        WaitForPicture([](const juce::Image& p) { return BlueWidth(p) >= 225; }, 30000);
    SaveScreenshot(downloading, "downloading.png");
    EXPECT_GE(BlueWidth(downloading), 225);
    EXPECT_LT(BlueWidth(downloading), 450);
    // Black text over the blue part.
    const juce::Rectangle<int> blueText = Bar.withWidth(BlueWidth(downloading)).reduced(0, 8);
    EXPECT_GT(CountPixels(downloading, blueText, [](juce::Colour p) { return MaxChannel(p) < 60; }),
              10);

    // The installer fails (exit code 1): "Install failed." and both buttons.
    ASSERT_TRUE(WaitUntil([&] { return boost::filesystem::exists(marker); }, std::chrono::minutes(1),
                          std::chrono::milliseconds(20)));
    const juce::Image failed = WaitForPicture(
        [](const juce::Image& p) { return CountColour(p, QuitButton, ButtonGrey) > 1000; },
        20000);
    SaveScreenshot(failed, "install-failed.png");
    EXPECT_GT(CountColour(failed, LaunchButton, ButtonGrey), 1000);
    EXPECT_GT(CountColour(failed, QuitButton, ButtonGrey), 1000);
    EXPECT_EQ(CountColour(failed, Bar, Blue), 0);
    EXPECT_TRUE(updater->IsRunning()) << "a failed install keeps the window open";

    // "Quit" ends the program without relaunch.
    const juce::Point<int> quit = PanelPoint(window, 375, 80);
    probe->Click(quit.x, quit.y);
    EXPECT_EQ(Finish(20000), 7) << "install failed";
    EXPECT_FALSE(boost::filesystem::exists(relaunchRecord));
    EXPECT_EQ(SplitLines(ReadFile(marker)).size(), 1u);
}
} // namespace
} // namespace Quorvel::Testing
