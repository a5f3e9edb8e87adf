// Running installers and uninstallers: their command line, their outcome,
// the quoting of their path, and the install job that runs them.

#include "InstallerFixture.h"

#include "common/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Md5.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

using namespace Quorvel::UpdateManager;
using Quorvel::Testing::InstallerFixture;
using Quorvel::Testing::LogCapture;
using Quorvel::Testing::ReadFile;
using Quorvel::Testing::WriteFile;
using Quorvel::Testing::WriteScript;
namespace fs = boost::filesystem;

namespace
{
// A program body that writes each argument it receives on a line of its own
// to `record` and exits with `exitCode`.
std::string RecorderBody(const std::string& record, int exitCode)
{
    return ": > '" + record + "'\n"
           "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> '" + record + "'; done\n"
           "exit " + std::to_string(exitCode) + "\n";
}

std::vector<std::string> RecordedArguments(const std::string& record)
{
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(record));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

using Arguments = std::vector<std::string>;

class InstallerRun : public InstallerFixture
{
protected:
    // Writes a recording program at `name` in the test folder; returns its path.
    std::string Recorder(const std::string& name, int exitCode = 0)
    {
        const std::string path = dir / name;
        WriteScript(path, RecorderBody(record, exitCode));
        return path;
    }

    bool Ran() const { return fs::exists(record); }
    Arguments Received() const { return RecordedArguments(record); }

    const std::string record = dir / "arguments.txt";
};

TEST_F(InstallerRun, SilentRunPassesVerysilentAndBothOptionsAsSeparateArguments)
{
    const std::string program = Recorder("setup.exe");
    installer.arguments = "/SUPPRESSMSGBOXES /NORESTART";
    LogCapture log;
    EXPECT_TRUE(installer.RunInstaller(program, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
    EXPECT_EQ(installer.arguments, "");
    EXPECT_TRUE(log.Contains("Open silent installer " + program));
}

TEST_F(InstallerRun, ArgumentsAreSplitByTheWindowsRulesWithoutTheirQuotes)
{
    const std::string program = Recorder("setup.exe");
    installer.arguments = "/DIR=\"/opt/My Product\" /LOG=a\\\"b";
    LogCapture log;
    EXPECT_TRUE(installer.RunInstaller(program, false));
    EXPECT_EQ(Received(), (Arguments{"/DIR=/opt/My Product", "/LOG=a\"b"}));
    EXPECT_TRUE(log.Contains("Open installer " + program));
}

TEST_F(InstallerRun, ArgumentsAreUsedForOneRunOnlyEvenWhenItFails)
{
    const std::string failing = Recorder("failing.exe", 2);
    installer.arguments = "/ONCE";
    EXPECT_FALSE(installer.RunInstaller(failing, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/ONCE"}));
    EXPECT_EQ(installer.arguments, "");

    installer.arguments = "/ONCE";
    EXPECT_FALSE(installer.RunInstaller(dir / "missing.exe", true));
    EXPECT_EQ(installer.arguments, "");

    EXPECT_TRUE(installer.RunInstaller(Recorder("setup.exe"), true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
}

struct OutcomeCase
{
    const char* name;
    std::string body;
    bool succeeded;
};

void PrintTo(const OutcomeCase& row, std::ostream* out) { *out << row.name; }

class InstallerOutcome : public InstallerRun, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(InstallerOutcome, SucceedsOnlyWhenTheProgramStartsAndExitsWithZero)
{
    const std::string program = dir / "setup.exe";
    WriteFile(program, GetParam().body);
    EXPECT_EQ(installer.RunInstaller(program, true), GetParam().succeeded);
    EXPECT_EQ(RunUninstaller(program, true), GetParam().succeeded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerOutcome,
    ::testing::Values(OutcomeCase{"ExitZero", "#!/bin/sh\nexit 0\n", true},
                      OutcomeCase{"ExitOne", "#!/bin/sh\nexit 1\n", false},
                      OutcomeCase{"ExitThree", "#!/bin/sh\nexit 3\n", false},
                      OutcomeCase{"ExitTwoHundredFiftyFive", "#!/bin/sh\nexit 255\n", false},
                      OutcomeCase{"KilledBySignal", "#!/bin/sh\nkill -9 $$\n", false},
                      OutcomeCase{"NotAProgram", "MZ this is no program for this system", false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST_F(InstallerRun, AMissingProgramFails)
{
    EXPECT_FALSE(installer.RunInstaller(dir / "missing.exe", true));
    EXPECT_FALSE(RunUninstaller(dir / "missing.exe", true));
}

// The path as the caller hands it to RunInstaller, relative to a folder with a blank.
struct QuotingCase
{
    const char* name;
    const char* before;
    const char* after;
};

void PrintTo(const QuotingCase& row, std::ostream* out) { *out << row.name; }

class InstallerQuoting : public InstallerRun, public ::testing::WithParamInterface<QuotingCase>
{
};

TEST_P(InstallerQuoting, RunsTheProgramAtThePathWhateverItsQuotes)
{
    fs::create_directory(dir.Path() / "My Programs");
    const std::string program = Recorder("My Programs/setup.exe");
    installer.arguments = "/X";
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
    const std::string program = Recorder("setup.sh");
    const std::string content = ReadFile(program);
    installer.expectedSize = static_cast<int64_t>(content.size()) + (GetParam().sizeMatches ? 0 : 1);
    installer.expectedChecksum = GetParam().checksumMatches ? Quorvel::Testing::Md5Of(content)
                                                            : Quorvel::Testing::Md5Of("other");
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

INSTANTIATE_TEST_SUITE_P(Table, InstallerCheck,
                         ::testing::Values(CheckCase{"Expected", true, true},
                                           CheckCase{"OtherSize", false, true},
                                           CheckCase{"OtherChecksum", true, false}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// File names from a URL that wrapping in quotes alone would merge with the
// arguments when the command line is split again.
class InstallerFileName : public InstallerRun, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(InstallerFileName, KeepsTheSilentSwitchAndArgumentsApart)
{
    const std::string program = Recorder(GetParam());
    installer.arguments = "/X";
    PrepareJob();
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete) << program;
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/X"})) << program;
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerFileName,
                         ::testing::Values("setup\\", "set\"up", "setup\"", "a\\\"b",
                                           "two words\\\\", "x\\\\\"y z"));

TEST_F(InstallerRun, ADownloadedInstallerWithoutExecutePermissionIsMadeExecutableAndRun)
{
    const std::string program = dir / "setup.exe";
    WriteFile(program, "#!/bin/sh\n" + RecorderBody(record, 0));
    fs::permissions(program, fs::owner_read | fs::owner_write | fs::group_read);
    EXPECT_TRUE(installer.RunInstaller(program, true));
    EXPECT_TRUE(Ran());
    const fs::perms permissions = fs::status(program).permissions();
    EXPECT_EQ(permissions & fs::owner_exe, fs::owner_exe);
    EXPECT_EQ(permissions & (fs::group_exe | fs::others_exe), fs::no_perms);
}

TEST_F(InstallerRun, UninstallerGetsOnlyVerysilentAndReportsItsExitCode)
{
    const std::string succeeding = Recorder("uninstall.exe", 0);
    LogCapture log;
    EXPECT_TRUE(RunUninstaller(succeeding, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
    EXPECT_TRUE(log.Contains("Open silent uninstaller " + succeeding));

    const std::string failing = Recorder("uninstall3.exe", 3);
    EXPECT_FALSE(RunUninstaller(failing, false));
    EXPECT_TRUE(Ran());
    EXPECT_EQ(Received(), Arguments{});
    EXPECT_TRUE(log.Contains("Open uninstaller " + failing));
}

class InstallerJob : public InstallerRun
{
protected:
    void SetUp() override { PrepareJob(); }
};

TEST_F(InstallerJob, AnInstallerThatSucceedsCompletesTheInstall)
{
    installer.arguments = "/NORESTART";
    LogCapture log;
    Run(Recorder("setup.exe", 0));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/NORESTART"}));
    EXPECT_FALSE(installer.running);
    EXPECT_EQ(installer.progress, -1.0);
    EXPECT_TRUE(log.Contains("Run " + installer.installerPath.string() + " /NORESTART"));
}

TEST_F(InstallerJob, AnInstallerThatFailsEndsInError)
{
    Run(Recorder("setup.exe", 1));
    EXPECT_TRUE(Ran());
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(installer.running);
}

// How the installer ended is logged whatever it was; a silent one that runs
// past its time-out is ended and fails the job.
TEST_F(InstallerJob, TheWayTheInstallerEndedIsAlwaysLoggedAndAHangingOneIsEnded)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::chrono::seconds timeout;
        ProductStatus status;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases{
        {"success", "exit 0\n", std::chrono::seconds(30), ProductStatus::InstallComplete,
         {"exited with code 0"}},
        {"failure", "exit 3\n", std::chrono::seconds(30), ProductStatus::Error,
         {"exited with code 3"}},
        {"signal", "kill -KILL $$\n", std::chrono::seconds(30), ProductStatus::Error,
         {"ended by signal 9"}},
        {"hangs", "sleep 600\n", std::chrono::seconds(1), ProductStatus::Error,
         {"still running after 1 s: its process group was ended", "ended by signal 15"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrepareJob();
        installer.timeout = c.timeout;
        const std::string program = dir / "setup.exe";
        WriteScript(program, c.body);
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        Run(program);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(installer.status, c.status);
        EXPECT_FALSE(installer.running);
        for (const std::string& text : c.logged)
            EXPECT_TRUE(log.Contains("Installer " + program + " " + text)) << text;
    }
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

TEST_F(InstallerJob, AnInstallerPathThatCannotBeCheckedLeavesTheJobInProgress)
{
    const fs::path loop = dir.Path() / "setup.exe";
    fs::create_symlink(loop, loop);
    LogCapture log;
    Run(loop.string());
    EXPECT_EQ(installer.status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(installer.running);
    EXPECT_TRUE(log.Contains("Failed to run installer: "));
}

TEST_F(InstallerJob, AnUpperCaseZipExtensionIsRunAsAProgram)
{
    Run(Recorder("setup.ZIP", 0));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_TRUE(Ran());
}

TEST_F(InstallerJob, AZipNamedInstallerRecordedAsExeIsRunAsAProgram)
{
    const std::string program = Recorder("package.zip", 0);
    WriteFile(program + ".confirm", "{\"extension\": \".exe\"}");
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
}
} // namespace
