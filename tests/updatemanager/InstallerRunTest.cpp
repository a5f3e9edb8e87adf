// Running installers and uninstallers: their command line, their outcome,
// the quoting of their path, and the install job that runs them.

#include "tests/updatemanager/support/InstallerFixture.h"

#include "common/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Md5.h"
#include "tests/support/Polling.h"
#include "tests/support/Scripts.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

TEST_F(InstallerRun, SilentRunPassesVerysilentAndBothOptionsAsSeparateArguments)
{
    const std::string program = Recorder(ScriptNamed("setup"));
    // One string holds both options; it is split at the blank, so the program receives two
    // arguments after the switch.
    installer.arguments = "/SUPPRESSMSGBOXES /NORESTART";
    LogCapture log;
    EXPECT_TRUE(installer.RunInstaller(program, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
    EXPECT_EQ(installer.arguments, "");
    EXPECT_TRUE(log.Contains("Open silent installer " + program));
}

TEST_F(InstallerRun, ArgumentsAreSplitByTheWindowsRulesWithoutTheirQuotes)
{
    const std::string program = Recorder(ScriptNamed("setup"));
    // At run time this reads /DIR="/opt/My Product" /LOG=a\"b. The plain quotes hold the blank
    // inside one argument and disappear, while the backslash turns the last quote into an ordinary
    // character.
    installer.arguments = "/DIR=\"/opt/My Product\" /LOG=a\\\"b";
    LogCapture log;
    EXPECT_TRUE(installer.RunInstaller(program, false));
    // Not silent, so no switch comes before the two arguments.
    EXPECT_EQ(Received(), (Arguments{"/DIR=/opt/My Product", "/LOG=a\"b"}));
    EXPECT_TRUE(log.Contains("Open installer " + program));
}

TEST_F(InstallerRun, ArgumentsAreUsedForOneRunOnlyEvenWhenItFails)
{
    const std::string failing = Recorder(ScriptNamed("failing"), 2);
    installer.arguments = "/ONCE";
    EXPECT_FALSE(installer.RunInstaller(failing, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/ONCE"}));
    EXPECT_EQ(installer.arguments, "");

    installer.arguments = "/ONCE";
    // Here no program starts at all, and the arguments are used up just as they are by a program
    // that exits with 2.
    EXPECT_FALSE(installer.RunInstaller(dir / ScriptNamed("missing"), true));
    EXPECT_EQ(installer.arguments, "");

    EXPECT_TRUE(installer.RunInstaller(Recorder(ScriptNamed("setup")), true));
    // The recorders of a test share one record, which grows with each run. The missing program
    // left no entry, and the last run shows that /ONCE was not carried over.
    EXPECT_EQ(Runs(), (std::vector<Arguments>{{"/VERYSILENT", "/ONCE"}, {"/VERYSILENT"}}));
}

TEST_P(InstallerOutcome, SucceedsOnlyWhenTheProgramStartsAndExitsWithZero)
{
    const std::string program = dir / GetParam().fileName;
    // The row writes the file itself because not all rows are scripts.
    GetParam().write(program);
    EXPECT_EQ(installer.RunInstaller(program, true), GetParam().succeeded);
    // The same file is run a second time as an uninstaller, so one table covers both functions.
    EXPECT_EQ(RunUninstaller(program, true), GetParam().succeeded);
}

// ExitCase derives the expected result from the code, so only 0 counts as success. The lambda at
// the end turns the row's name into part of the test's name, which googletest limits to letters,
// digits and underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerOutcome,
    ::testing::Values(ExitCase("ExitZero", 0), ExitCase("ExitOne", 1), ExitCase("ExitThree", 3),
                      ExitCase("ExitTwoHundredFiftyFive", 255),
                      OutcomeCase{"NotAProgram", "setup.exe",
                                  [](const std::string& path) {
                                      // Neither a script nor a valid program image, so the start
                                      // itself fails; that has to count as a failure just like a
                                      // non-zero exit code.
                                      WriteFile(path, "MZ this is no program for this system");
                                  },
                                  false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST_F(InstallerRun, AMissingProgramFails)
{
    // A failed start is reported as false; an exception would fail this test.
    EXPECT_FALSE(installer.RunInstaller(dir / "missing.exe", true));
    EXPECT_FALSE(RunUninstaller(dir / "missing.exe", true));
}

// The log says why the system did not start the program.
TEST_F(InstallerRun, AProgramThatCannotStartIsLoggedWithTheSystemsReason)
{
    const std::string notAProgram = dir / "setup.exe";
    WriteFile(notAProgram, "MZ this is no program for this system");
    for (const std::string& program : {dir / "missing.exe", notAProgram})
    {
        SCOPED_TRACE(program);
        LogCapture log;
        EXPECT_FALSE(installer.RunInstaller(program, true));
        // The fixed front of the log line. What follows it is the system's own wording, which
        // differs between systems, so the test asks just for some text.
        const std::string start = "Installer " + program + " could not be started: ";
        std::string reason;
        // rfind with position 0 matches at the very start of a message, which makes it a prefix
        // test.
        for (const std::string& message : log.Messages())
            if (message.rfind(start, 0) == 0)
                reason = message.substr(start.size());
        EXPECT_NE(reason, "") << "no reason logged";
    }
}

// The path as the caller hands it to RunInstaller, relative to a folder with a blank.
struct QuotingCase
{
    // Names the row in test names and failure messages; the other two strings are put directly
    // around the path.
    const char* name;
    const char* before;
    const char* after;
};

// googletest picks this up for failure messages in place of a dump of the row's bytes.
void PrintTo(const QuotingCase& row, std::ostream* out) { *out << row.name; }

class InstallerQuoting : public InstallerRun, public ::testing::WithParamInterface<QuotingCase>
{
};

TEST_P(InstallerQuoting, RunsTheProgramAtThePathWhateverItsQuotes)
{
    fs::create_directory(dir.Path() / "My Programs");
    // fs::path joins folder and file with the separator of the system, and the blank in the
    // folder's name is what makes quoting matter.
    const std::string program = Recorder((fs::path("My Programs") / ScriptNamed("setup")).string());
    installer.arguments = "/X";
    // In the last row the path has an opening quote and no closing one, and it still has to lead
    // to the same file without swallowing the arguments.
    EXPECT_TRUE(installer.RunInstaller(GetParam().before + program + GetParam().after, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/X"}));
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerQuoting,
                         ::testing::Values(QuotingCase{"Unquoted", "", ""},
                                           QuotingCase{"QuotedAtBothEnds", "\"", "\""},
                                           QuotingCase{"QuoteOnlyAtTheStart", "\"", ""}),
                         [](const ::testing::TestParamInfo<QuotingCase>& info) { return info.param.name; });

// The job runs the file it checked: the expected size and MD5 are compared
// with the file taken away from its path, never with what is there later.
struct CheckCase
{
    const char* name;
    bool sizeMatches;
    bool checksumMatches;
};

void PrintTo(const CheckCase& row, std::ostream* out) { *out << row.name; }

class InstallerCheck : public InstallerRun, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(InstallerCheck, RunsOnlyTheExpectedFileAndPutsItBack)
{
    const std::string program = Recorder(ScriptNamed("setup"));
    const std::string content = ReadFile(program);
    installer.expectedSize = static_cast<int64_t>(content.size()) + (GetParam().sizeMatches ? 0 : 1);
    installer.expectedChecksum = GetParam().checksumMatches ? Md5Of(content)
                                                            : Md5Of("other");
    PrepareJob();
    LogCapture log;
    Run(program);
    const bool runs = GetParam().sizeMatches && GetParam().checksumMatches;
    EXPECT_EQ(installer.status, runs ? ProductStatus::InstallComplete : ProductStatus::Error);
    EXPECT_EQ(Ran(), runs);
    EXPECT_EQ(fs::exists(program), runs) << "a checked file is put back, another one deleted";
    EXPECT_EQ(log.Contains(program + " is not the file that was downloaded"), !runs);
    for (fs::directory_iterator entry(dir.Path()), end; entry != end; ++entry)
        EXPECT_NE(entry->path().filename().string().rfind(".run-", 0), 0u) << entry->path();
}

// Each failing row has one mismatch, so either check must be enough by itself to stop the run.
INSTANTIATE_TEST_SUITE_P(Table, InstallerCheck,
                         ::testing::Values(CheckCase{"Expected", true, true},
                                           CheckCase{"OtherSize", false, true},
                                           CheckCase{"OtherChecksum", true, false}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// File names from a URL that wrapping in quotes alone would merge with the
// arguments when the command line is split again (the names of each system
// are in its own table).
TEST_P(InstallerFileName, KeepsTheSilentSwitchAndArgumentsApart)
{
    // The parameter is the whole file name, so the rows bring their own extension.
    const std::string program = Recorder(GetParam());
    installer.arguments = "/X";
    PrepareJob();
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete) << program;
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/X"})) << program;
}

TEST_F(InstallerRun, UninstallerGetsOnlyVerysilentAndReportsItsExitCode)
{
    const std::string succeeding = Recorder(ScriptNamed("uninstall"), 0);
    LogCapture log;
    EXPECT_TRUE(RunUninstaller(succeeding, true));
    EXPECT_EQ(Runs(), (std::vector<Arguments>{{"/VERYSILENT"}}));
    EXPECT_TRUE(log.Contains("Open silent uninstaller " + succeeding));

    const std::string failing = Recorder(ScriptNamed("uninstall3"), 3);
    EXPECT_FALSE(RunUninstaller(failing, false));
    // The second entry is a run without arguments: it was not silent, and RunUninstaller is a free
    // function that takes no further options.
    EXPECT_EQ(Runs(), (std::vector<Arguments>{{"/VERYSILENT"}, {}}));
    EXPECT_TRUE(log.Contains("Open uninstaller " + failing));
}

TEST_F(InstallerJob, AnInstallerThatSucceedsCompletesTheInstall)
{
    installer.arguments = "/NORESTART";
    LogCapture log;
    Run(Recorder(ScriptNamed("setup"), 0));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/NORESTART"}));
    EXPECT_FALSE(installer.running);
    // PrepareJob set 0.5, so this shows that the job resets the progress when it is done.
    EXPECT_EQ(installer.progress, -1.0);
    // The log line still has the arguments, although the installer's own string is empty by now.
    EXPECT_TRUE(log.Contains("Run " + installer.installerPath.string() + " /NORESTART"));
}

TEST_F(InstallerJob, AnInstallerThatFailsEndsInError)
{
    Run(Recorder(ScriptNamed("setup"), 1));
    // Without this check, an installer that was never started could pass the test too.
    EXPECT_TRUE(Ran());
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(installer.running);
}

// How the installer ended is logged whatever it was; a silent one that runs
// past its time-out is ended and fails the job. (A signal's number is logged
// too: posix/.)
TEST_F(InstallerJob, TheWayTheInstallerEndedIsAlwaysLoggedAndAHangingOneIsEnded)
{
    struct Case
    {
        const char* name;
        Script script;
        std::chrono::seconds timeout;
        ProductStatus status;
        // Texts expected directly after "Installer <path> " in the log; those in notLogged must
        // not appear in that place.
        std::vector<std::string> logged;
        std::vector<std::string> notLogged;
    };
    const std::vector<Case> cases{
        {"success", Script().Exit(0), std::chrono::seconds(30), ProductStatus::InstallComplete,
         {"exited with code 0"}, {}},
        {"failure", Script().Exit(3), std::chrono::seconds(30), ProductStatus::Error,
         {"exited with code 3"}, {}},
        // Ended, it neither exited nor met a signal that is not there (Windows has none).
        {"hangs", Script().Sleep(std::chrono::minutes(10)), std::chrono::seconds(1),
         ProductStatus::Error,
         {"still running after 1 s: its process group was ended"},
         {"exited with code", "ended by signal 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one installer, and the run before has changed its status and progress,
        // so the job is set up anew.
        PrepareJob();
        installer.timeout = c.timeout;
        const std::string program = dir / ScriptNamed("setup");
        // Replaces the script of the case before at the same path.
        c.script.WriteTo(program);
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        Run(program);
        // 20 s lies far above the 1 s time-out of the hanging case and below the 30 s of the
        // others, so a job that waits too long is noticed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(installer.status, c.status);
        EXPECT_FALSE(installer.running);
        for (const std::string& text : c.logged)
            EXPECT_TRUE(log.Contains("Installer " + program + " " + text)) << text;
        for (const std::string& text : c.notLogged)
            EXPECT_FALSE(log.Contains("Installer " + program + " " + text)) << text;
    }
}

// The time-out ends what a hanging installer started too (its process group;
// on Windows its job object), while what an installer that ended by itself
// left running (the product it starts, say) runs on.
TEST_F(InstallerJob, ATimeOutEndsWhatTheInstallerStartedAndAnEndedOneLeavesItRunning)
{
    using namespace std::chrono_literals;
    const std::string program = dir / ScriptNamed("setup");
    const std::string ended = dir / "ended-installer-child";
    // The installer exits at once and its child writes the file about a second later, so the file
    // proves that the child outlived it.
    Script().Later(1s, ended).Exit(0).WriteTo(program);
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(ended); }));

    // The first run left the status at InstallComplete, so the job has to be put back in progress.
    PrepareJob();
    installer.timeout = 2s;
    const std::string hung = dir / "hanging-installer-child";
    // The time-out strikes after 2 s, before the child would write at 4 s. With the 6 s wait
    // afterwards the check comes at about 8 s, when a surviving child would have written its file.
    Script().Later(4s, hung).Sleep(10min).WriteTo(program);
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::Error);
    // Past the child's delay, with room to spare.
    std::this_thread::sleep_for(6s);
    EXPECT_FALSE(fs::exists(hung));
}

TEST_F(InstallerJob, AMissingInstallerFileNeedsTheUpdateAgain)
{
    const std::string missing = dir / "setup \"1\" & co.exe";
    LogCapture log;
    Run(missing);
    EXPECT_EQ(installer.status, ProductStatus::UpdateNeeded);
    EXPECT_FALSE(installer.running);
    EXPECT_TRUE(log.Contains(Quorvel::QuotedPath(missing) + " does not exist"));
    EXPECT_NE(Quorvel::QuotedPath(missing).find("&\"1&\" && co"), std::string::npos);
}
} // namespace
} // namespace Quorvel::Testing
