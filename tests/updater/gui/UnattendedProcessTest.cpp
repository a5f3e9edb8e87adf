// The real program without a window: --no-window, the fall-back when no
// display opens, --check, the exit codes, one updater per product and the
// installer time-out. No X server: DISPLAY is removed from the environment.
#include "tests/updater/gui/support/ProcessSupport.h"
#include "tests/updater/gui/support/ReleaseServer.h"

#include "tests/support/Md5.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/Polling.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"

#include "common/BuildSettings.h"
#include "updatemanager/src/PartialRecord.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace Quorvel::Testing
{
namespace
{
// TEST_BIN_DIR is a macro naming the directory that holds both programs. SetUp checks for the
// updater alone, so a missing recorder shows up as a failed Relaunched() in the tests that expect
// a restart.
const std::string UpdaterProgram = std::string(TEST_BIN_DIR) + "/updater";
const std::string RecorderProgram = std::string(TEST_BIN_DIR) + "/record_arguments";

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class Unattended : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing program is
        // reported once, by its path, and not as a puzzling exit code.
        ASSERT_TRUE(boost::filesystem::exists(UpdaterProgram)) << UpdaterProgram;
        boost::filesystem::create_directories(home);
        // A default Release does not know this test's marker path, so the script is set here.
        // Tests that replace the release must set it again.
        release.installer = InstallerScript(marker, 0);
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        // Either pointer can be null here: few tests start a second updater, and a test may fail
        // before it starts the first.
        for (const auto& updater : {first, second})
            if (updater != nullptr)
                std::cout << "updater errors:\n" << updater->Errors() << "\noutput:\n"
                          << updater->Output() << std::endl;
        std::cout << "log:\n" << ReadFile(temp / "updater.log") << std::endl;
    }

    // Builds the argument list for /usr/bin/env, where "-u DISPLAY" drops the variable and the
    // next word is the program to run. With the option --check it reads: env -u DISPLAY updater
    // --product-sku ABC --server HOST --check -- record_arguments relaunched.txt.
    std::vector<std::string> Arguments(const std::vector<std::string>& options,
                                       const std::string& server) const
    {
        std::vector<std::string> arguments{"-u", "DISPLAY", UpdaterProgram, "--product-sku",
                                           release.sku, "--server", server};
        // Options have to go in before the "--", because what follows it is the command that
        // starts the product again.
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const std::string& argument : {std::string("--"), RecorderProgram, relaunchRecord})
            arguments.push_back(argument);
        return arguments;
    }

    // Starts the updater with DISPLAY removed from its environment.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& options,
                                        const std::string& server = "")
    {
        return std::make_unique<ChildProcess>(
            "/usr/bin/env", Arguments(options, server.empty() ? releases.Host() : server),
            UpdaterEnvironment("", home, temp / "updater.log"));
    }

    // Gives -1 when the updater is still running at the time limit. No test expects that value, so
    // a hang fails the comparison of exit codes instead of blocking the suite.
    int Finish(ChildProcess& updater, int timeoutMs = 60000)
    {
        return updater.Wait(timeoutMs) ? updater.ExitCode() : -1;
    }

    // Runs to the end; the exit code.
    int RunToEnd(const std::vector<std::string>& options, const std::string& server = "")
    {
        // The child stays in the fixture so that its output can be read after it ends. A second
        // run in the same test replaces it, so Errors() and Output() speak of the latest run.
        first = Start(options, server);
        return Finish(*first);
    }

    // The record is not deleted between runs. In a loop, an expected false therefore also covers
    // the runs before it, and one relaunch would fail the later rows as well.
    bool Relaunched() const { return boost::filesystem::exists(relaunchRecord); }

    // Counts from the moment the current TestServer was put in place, since replacing the server
    // also drops its list of requests.
    size_t InstallerRequests()
    {
        size_t count = 0;
        for (const RecordedRequest& request : releases.server.Requests())
            if (request.target == releases.InstallerRoute(release))
                ++count;
        return count;
    }

    void ServeSlowly(size_t bytes, std::chrono::milliseconds pause)
    {
        release.installer += std::string(bytes, '#');
        releases.Publish(release);
        releases.server.ServeBody(releases.InstallerRoute(release),
                                  ScriptedBody().Trickle(release.installer, 16384, pause));
    }

    // Must stay the first member: the three paths below are built from it during construction.
    // Members are destroyed in reverse, so the directory also outlives the child process handles.
    TempDir temp;
    const std::string home = temp / "home";
    const std::string marker = temp / "installer-runs.txt";
    const std::string relaunchRecord = temp / "relaunched.txt";
    ReleaseServer releases;
    Release release;
    // Shared rather than unique because TearDown puts both pointers in a braced list, which copies
    // them.
    std::shared_ptr<ChildProcess> first;
    std::shared_ptr<ChildProcess> second;
};

TEST_F(Unattended, WithoutADisplayTheUpdaterSaysSoAndUpdatesInTheConsole)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    EXPECT_EQ(RunToEnd({}), 0);
    const std::string errors = first->Errors();
    // Position 0 requires the notice to be the very first output on the error stream, ahead of the
    // progress messages.
    EXPECT_EQ(errors.find("updater: no display can be opened; going on without a window\n"), 0u)
        << errors;
    EXPECT_NE(errors.find("Downloading latest version...\n"), std::string::npos);
    EXPECT_NE(errors.find("Install in progress...\n"), std::string::npos);
    EXPECT_NE(errors.find("Update installed.\n"), std::string::npos);
    EXPECT_TRUE(Relaunched());
    // One line in the marker stands for one run of the installer, and the line holds the switch it
    // was given.
    EXPECT_EQ(SplitLines(ReadFile(marker)), std::vector<std::string>{"/VERYSILENT"});
}

TEST_F(Unattended, NoWindowRunsTheWholeUpdateWithPlainProgressLines)
{
    // About 1.3 MiB in 80 steps of 16 KiB: long enough for every quarter.
    ServeSlowly(80 * 16384, std::chrono::milliseconds(15));
    EXPECT_EQ(RunToEnd({"--no-window"}), 0);
    const std::string errors = first->Errors();
    EXPECT_EQ(errors.find("no display"), std::string::npos) << "no window was asked for";
    const std::vector<std::string> lines = SplitLines(errors);
    std::vector<std::string> progress;
    // rfind with start 0 can match at the beginning of the line and nowhere else, which makes it a
    // prefix test.
    for (const std::string& line : lines)
        if (line.rfind("Downloading:", 0) == 0)
            progress.push_back(line);
    // A line at each quarter, not one per step, and no terminal control codes.
    ASSERT_GE(progress.size(), 3u) << errors;
    // Four quarters give about four lines, and the range of 3 to 5 leaves room for timing at
    // either end. Reporting each piece would give about 80.
    EXPECT_LE(progress.size(), 5u) << errors;
    // 80 * 16384 is 1310720 bytes, exactly 1.25 MiB. The script in front of the padding is too
    // short to change the second decimal.
    EXPECT_NE(progress.back().find("100%  1.25 MiB of 1.25 MiB"), std::string::npos)
        << progress.back();
    // Speed and time left are looked for in the line before the last, while the download is still
    // going on. The earlier assertion of at least three lines keeps this index valid.
    EXPECT_NE(progress[progress.size() - 2].find("/s  "), std::string::npos) << "a speed";
    EXPECT_NE(progress[progress.size() - 2].find(" left"), std::string::npos) << "a time left";
    EXPECT_EQ(errors.find('\r'), std::string::npos);
    EXPECT_EQ(errors.find('\x1b'), std::string::npos);
    EXPECT_EQ(lines.back(), "Update installed.");
    // The recorder's first line is its own first argument in brackets, so this proves that the
    // words after the program name reached the product unchanged.
    EXPECT_EQ(SplitLines(ReadFile(relaunchRecord)).front(), "[" + relaunchRecord + "]");
}

TEST_F(Unattended, EveryFailureEndsWithItsOwnExitCodeAndSaysWhy)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> options;
        int exitCode;
        std::string says;
        std::string server; // empty: the test server
    };
    const std::string downServer = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const std::vector<Case> cases{
        {"bad option value", [] {}, {"--installer-timeout", "soon"}, 2, "--installer-timeout", ""},
        {"server down", [] {}, {}, 3, "could not be reached: connection refused (exit code 3)",
         downServer},
        {"server error",
         [this] {
             releases.server.Serve(releases.ResourcesRoute("ABC"), Response{500, "oops", {}});
         },
         {}, 3, "gave no usable answer: HTTP status 500 Internal Server Error (exit code 3)", ""},
        {"product not in the answer", [this] { releases.PublishNothing("ABC"); }, {}, 4,
         "has no release of product ABC (exit code 4)", ""},
        {"no such route", [] {}, {}, 4, "has no release of product ABC (exit code 4)", ""},
        {"platform unsupported",
         [this] {
             release.platformMinVersion = "9999.0";
             releases.Publish(release);
         },
         {}, 5, "does not support this platform (exit code 5)", ""},
        {"wrong checksum",
         [this] {
             release.checksum = std::string(32, '0');
             releases.Publish(release);
             releases.ServeInstaller(release);
         },
         {}, 6,
         "could not be downloaded or verified: its MD5 checksum is not the one the answer "
         "gives (exit code 6)",
         ""},
        {"installer fails",
         [this] {
             release.installer = InstallerScript(marker, 1);
             releases.Publish(release);
             releases.ServeInstaller(release);
         },
         {}, 7, "Install failed.\nupdater: the installer of ABC failed (exit code 7)", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        releases.server = TestServer();
        release = Release();
        release.installer = InstallerScript(marker, 0);
        c.arrange();
        std::vector<std::string> options{"--no-window"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(RunToEnd(options, c.server), c.exitCode);
        EXPECT_NE(first->Errors().find(c.says), std::string::npos) << first->Errors();
        EXPECT_FALSE(Relaunched());
    }
}

TEST_F(Unattended, AProductThatCannotBeStartedAgainEndsWithExitCodeOne)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    // Built by hand because Arguments() always names the recorder as the product to start, and
    // this test needs a path where no program exists.
    first = std::make_shared<ChildProcess>(
        "/usr/bin/env",
        std::vector<std::string>{"-u", "DISPLAY", UpdaterProgram, "--no-window", "--product-sku",
                                 "ABC", "--server", releases.Host(), "--", temp / "missing"},
        UpdaterEnvironment("", home, temp / "updater.log"));
    EXPECT_EQ(Finish(*first), 1);
    EXPECT_NE(first->Errors().find("could not start " + temp / "missing"), std::string::npos);
    EXPECT_TRUE(boost::filesystem::exists(marker)) << "the install itself went through";
}

TEST_F(Unattended, CheckComparesTheInstalledVersionAndDownloadsNothing)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        std::string output;
        std::string errors;
        bool published;
    };
    release.version = "2.0.1";
    const std::string down = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const std::vector<Case> cases{
        {"newer", {"--installed-version", "2.0"}, 10,
         "latest version: 2.0.1\ninstalled version: 2.0\nupdate available\n", "", true},
        {"equal", {"--installed-version", "2.0.1"}, 0,
         "latest version: 2.0.1\ninstalled version: 2.0.1\nup to date\n", "", true},
        {"older", {"--installed-version", "2.1"}, 0,
         "latest version: 2.0.1\ninstalled version: 2.1\nup to date\n", "", true},
        {"nothing installed", {}, 10,
         "latest version: 2.0.1\ninstalled version: 0.0\nupdate available\n", "", true},
        {"unknown sku", {"--installed-version", "2.0"}, 4, "",
         "has no release of product ABC (exit code 4)", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        releases.server = TestServer();
        if (c.published)
            releases.Publish(release);
        else
            releases.PublishNothing(release.sku);
        releases.ServeInstaller(release);
        std::vector<std::string> options{"--check"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(RunToEnd(options), c.exitCode);
        EXPECT_EQ(first->Output(), c.output);
        EXPECT_NE(first->Errors().find(c.errors), std::string::npos) << first->Errors();
        EXPECT_EQ(InstallerRequests(), 0u);
        EXPECT_EQ(releases.server.Requests().size(), 1u);
    }
    EXPECT_EQ(RunToEnd({"--check"}, down), 3);
    EXPECT_NE(first->Errors().find("could not be reached: connection refused (exit code 3)"),
              std::string::npos);
    EXPECT_FALSE(Relaunched());
    EXPECT_FALSE(boost::filesystem::exists(marker));
    EXPECT_FALSE(boost::filesystem::exists(home + "/Downloads/Quorvel Updater/ABC/setup.exe"));
}

TEST_F(Unattended, CheckTakesTheInstalledVersionFromAScannerFile)
{
    releases.Publish(release); // version 2.0
    const std::string program = temp / "abc.exe";
    const std::string scanner = temp / "products.json";
    const std::string rules = std::string("rules_") + Quorvel::BuildSettings::PlatformWord;
    WriteFile(scanner, "{\"scanner\": [{\"sku\": \"ABC\", \"type\": \"soft\", \"name\": \"Abc\", \"" +
                           rules + "\": [{\"file\": \"" + program + "\"}]}]}");
    for (const auto& [version, code] :
         std::vector<std::pair<std::string, int>>{{"1.5.0.0", 10}, {"2.0.0.0", 0}})
    {
        SCOPED_TRACE(version);
        WriteFile(program, PeBytes(version[0] - '0', version[2] - '0', 0, 0));
        EXPECT_EQ(RunToEnd({"--check", "--scanner", scanner}), code);
        EXPECT_NE(first->Output().find("installed version: " + version + "\n"), std::string::npos)
            << first->Output();
    }
    // A file that does not describe the product is a bad command line.
    WriteFile(scanner, "{\"scanner\": [{\"sku\": \"XYZ\", \"type\": \"soft\"}]}");
    EXPECT_EQ(RunToEnd({"--check", "--scanner", scanner}), 2);
    EXPECT_NE(first->Errors().find("does not describe product ABC"), std::string::npos);
}

TEST_F(Unattended, ASecondUpdaterForTheSameProductIsRefusedAndTheFirstFinishes)
{
    // About three seconds of download.
    ServeSlowly(100 * 16384, std::chrono::milliseconds(30));
    first = Start({"--no-window"});
    // The first updater must be downloading before the second starts. Without this wait the second
    // could take the lock, and the roles would be swapped.
    ASSERT_TRUE(WaitUntil([&] { return InstallerRequests() > 0; }, std::chrono::seconds(30)));

    second = Start({"--no-window"});
    EXPECT_EQ(Finish(*second, 30000), 9);
    EXPECT_NE(second->Errors().find(
                  "another updater is already running for product ABC (exit code 9)"),
              std::string::npos)
        << second->Errors();
    // Shows that the refusal came while the first was still at work, and that the second did not
    // disturb it.
    EXPECT_TRUE(first->IsRunning());

    EXPECT_EQ(Finish(*first), 0);
    EXPECT_EQ(InstallerRequests(), 1u) << "the second never downloaded";
    EXPECT_EQ(SplitLines(ReadFile(marker)).size(), 1u);
    EXPECT_TRUE(Relaunched());
    EXPECT_FALSE(boost::filesystem::exists(home + "/Downloads/Quorvel Updater/ABC/ABC.lock"))
        << "the lock file goes with the lock";
}

TEST_F(Unattended, TheLockGoesWithAKilledUpdater)
{
    ServeSlowly(400 * 16384, std::chrono::milliseconds(30));
    first = Start({"--no-window"});
    ASSERT_TRUE(WaitUntil([&] { return InstallerRequests() > 0; }, std::chrono::seconds(30)));
    first->Kill();
    // The killed process must be gone before its server is replaced and the next updater starts.
    ASSERT_TRUE(first->Wait(10000));

    releases.server = TestServer();
    release = Release();
    release.installer = InstallerScript(marker, 0);
    releases.Publish(release);
    releases.ServeInstaller(release);
    // A lock that outlived its process would turn this run away with exit code 9.
    EXPECT_EQ(RunToEnd({"--no-window"}), 0);
    EXPECT_TRUE(Relaunched());
}

// A lock that cannot be taken is no failed download: the updater ends with
// 1, never writing through a link planted at the lock's name.
TEST_F(Unattended, ALinkAtTheLocksNameEndsTheUpdaterWithOneAndIsNotWrittenThrough)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    const std::string folder = home + "/Downloads/Quorvel Updater/ABC";
    boost::filesystem::create_directories(folder);
    const std::string victim = temp / "victim.txt";
    WriteFile(victim, "keep");
    boost::filesystem::create_symlink(victim, folder + "/ABC.lock");

    EXPECT_EQ(RunToEnd({"--no-window"}), 1);
    EXPECT_NE(first->Errors().find("the lock file"), std::string::npos) << first->Errors();
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(InstallerRequests(), 0u);
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

// Someone who can write the updater's folder planted a link at the
// installer's name, with a record that makes it look like this release's
// partial download: the resume must not append to the file it leads to.
TEST_F(Unattended, ALinkAtTheInstallersNameIsNotWrittenThrough)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    const boost::filesystem::path folder = home + "/Downloads/Quorvel Updater/ABC";
    boost::filesystem::create_directories(folder);
    const std::string victim = temp / "victim.txt";
    WriteFile(victim, "keep");
    boost::filesystem::create_symlink(victim, folder / release.installerName);
    UpdateManager::PartialRecord record;
    record.url = releases.server.Url(releases.InstallerRoute(release));
    record.size = static_cast<int64_t>(release.installer.size());
    record.checksum = Md5Of(release.installer);
    ASSERT_EQ(UpdateManager::WritePartialRecord(folder / release.installerName, record), "");

    EXPECT_EQ(RunToEnd({"--no-window"}), 6);
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

TEST_F(Unattended, AHangingInstallerIsEndedAtItsTimeoutAndTheInstallFails)
{
    const std::string pidFile = temp / "installer.pid";
    release.installer = "#!/bin/sh\necho $$ > '" + pidFile + "'\nsleep 600\n";
    releases.Publish(release);
    releases.ServeInstaller(release);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunToEnd({"--no-window", "--installer-timeout", "2"}), 7);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(first->Errors().find("Install failed."), std::string::npos);
    const std::string log = ReadFile(temp / "updater.log");
    EXPECT_NE(log.find("still running after 2 s: its process group was ended"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ended by signal 15"), std::string::npos);
    EXPECT_NE(log.find("complete with status error"), std::string::npos) << "the job ends in Error";
    EXPECT_FALSE(Relaunched());
    EXPECT_EQ(CountOf(ReadFile(pidFile), "\n"), 1u);
}

TEST_F(Unattended, AnInterruptCancelsTheDownloadWithTheCancelledCode)
{
    // 400 pieces at 30 ms last about 12 seconds, so the interrupt arrives long before the download
    // could finish.
    ServeSlowly(400 * 16384, std::chrono::milliseconds(30));
    first = Start({"--no-window"});
    ASSERT_TRUE(WaitUntil([&] { return InstallerRequests() > 0; }, std::chrono::seconds(30)));
    first->Terminate(); // SIGINT, as Ctrl-C sends
    EXPECT_EQ(Finish(*first, 30000), 8);
    EXPECT_NE(first->Errors().find("cancelled by the user (exit code 8)"), std::string::npos);
    EXPECT_FALSE(Relaunched());
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

TEST_F(Unattended, AnInstalledVersionThatIsUpToDateRestartsTheProductWithoutADownload)
{
    releases.Publish(release); // 2.0
    releases.ServeInstaller(release);
    EXPECT_EQ(RunToEnd({"--no-window", "--installed-version", "2.0"}), 0);
    EXPECT_NE(first->Errors().find("ABC 2.0 is up to date."), std::string::npos);
    EXPECT_EQ(InstallerRequests(), 0u);
    EXPECT_TRUE(Relaunched());
}

// script(1) gives the updater a terminal of its own.
TEST_F(Unattended, OnATerminalOneProgressLineIsRedrawnInPlace)
{
    ServeSlowly(80 * 16384, std::chrono::milliseconds(15));
    std::string command = "exec /usr/bin/env";
    for (const std::string& argument : Arguments({"--no-window"}, releases.Host()))
        command += " '" + argument + "'";
    first = std::make_shared<ChildProcess>(
        "/usr/bin/script", std::vector<std::string>{"-qec", command, "/dev/null"},
        UpdaterEnvironment("", home, temp / "updater.log"));
    EXPECT_EQ(Finish(*first), 0);
    const std::string screen = first->Output();
    EXPECT_GE(CountOf(screen, "\r\x1b[K"), 2u) << "redrawn, not written line after line";
    EXPECT_EQ(screen.find("Downloading:"), std::string::npos);
    EXPECT_NE(screen.find("\r\x1b[K100%  1.25 MiB of 1.25 MiB"), std::string::npos);
    EXPECT_NE(screen.find(" left"), std::string::npos);
    EXPECT_NE(screen.find("Update installed."), std::string::npos);
    EXPECT_TRUE(Relaunched());
}
} // namespace
} // namespace Quorvel::Testing
