#include "platform/Process.h"
#include "platform/windows/ProcessStart.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

// A batch file that records its arguments as cmd.exe sees them in args.txt
// beside it and ends with the given exit code. (cmd.exe reads a batch file in
// the OEM code page, so no path is written into it.)
void WriteBatch(const std::string& path, int exitCode)
{
    WriteFile(path, "@echo off\r\necho %*> \"%~dp0args.txt\"\r\nexit /b " +
                        std::to_string(exitCode) + "\r\n");
}

// The record of a program opened in text mode, its line ends made "\n".
std::string RecordOf(const std::string& path)
{
    std::string text = ReadFile(path);
    std::string lines;
    for (char c : text)
        if (c != '\r')
            lines += c;
    return lines;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The command line reaches the program as it is (CreateProcessW), and the
// program's exit code is the outcome, for .bat and .cmd installers alike.
TEST(RunProcessOnWindows, BatchFilesGetTheCommandLineAndGiveTheirExitCode)
{
    TempDir dir;
    for (const char* name : {"setup.bat", "setup.cmd"})
    {
        SCOPED_TRACE(name);
        const std::string record = dir / "args.txt";
        WriteBatch(dir / name, 3);
        const ProcessOutcome outcome =
            RunCommandLineAndWait(dir / name, "\"" + (dir / name) + "\" /VERYSILENT --lang de");
        EXPECT_TRUE(outcome.started);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_EQ(Trimmed(ReadFile(record)), "/VERYSILENT --lang de");
    }
}

// A batch file whose path is longer than 260 characters (in a folder named
// in Cyrillic and Chinese) still runs, gets its command line and gives its
// exit code, with and without a job. (cmd.exe writes no file into such a
// folder: the record is beside it.)
TEST(RunProcessOnWindows, ABatchFileOnALongPathRuns)
{
    TempDir dir;
    const std::string record = dir / "args.txt";
    const ScopedEnvironment recording("QV_RECORD", record);
    const std::string folder = dir / ("\xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7\xd0\xba\xd0\xb8 "
                                      "\xe4\xb8\x8b\xe8\xbd\xbd " + std::string(200, 'x'));
    boost::filesystem::create_directories(folder);
    const std::string program = folder + "\\long setup.bat";
    ASSERT_GT(program.size(), 260u);
    WriteFile(program, "@echo off\r\necho %*> \"%QV_RECORD%\"\r\nexit /b 7\r\n");
    const std::string commandLine = "\"" + program + "\" /VERYSILENT \"two words\"";
    for (const bool limited : {false, true})
    {
        SCOPED_TRACE(limited ? "in a job" : "alone");
        boost::filesystem::remove(record);
        const ProcessOutcome outcome = limited
            ? RunCommandLineAndWait(program, commandLine, ProcessLimits{})
            : RunCommandLineAndWait(program, commandLine);
        EXPECT_TRUE(outcome.started) << outcome.startError;
        EXPECT_EQ(outcome.exitCode, 7);
        EXPECT_EQ(Trimmed(ReadFile(record)), "/VERYSILENT \"two words\"");
    }
}

// A C run-time program splits the command line back into the arguments.
TEST(RunProcessOnWindows, AProgramReceivesTheArgumentsByTheRunTimeRules)
{
    TempDir dir;
    const std::string program = std::string(TEST_BIN_DIR) + "/record_arguments.exe";
    // Names that the ANSI code page of the tests lacks (Polish, Cyrillic,
    // Chinese), in the record's path and in an argument.
    const std::string names = "\xc5\x82ukasz \xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7"
                              "\xd0\xba\xd0\xb8 \xe4\xb8\x8b\xe8\xbd\xbd";
    const std::string record = dir / ("record " + names + ".txt");
    const ProcessOutcome outcome = RunCommandLineAndWait(
        program, "\"" + program + "\" \"" + record + "\" /VERYSILENT \"two words\" x\\\"y \"" + names +
                     "\"");
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(RecordOf(record),
              "[" + record + "]\n[/VERYSILENT]\n[two words]\n[x\"y]\n[" + names + "]\n");

    const std::string again = dir / "again.txt";
    EXPECT_TRUE(RunAndWait(program, {program, again, "a b", ""}).Succeeded());
    EXPECT_EQ(RecordOf(again), "[" + again + "]\n[a b]\n[]\n");
}

TEST(RunProcessOnWindows, AMissingProgramDoesNotStartAndAnyFileIsRunnable)
{
    TempDir dir;
    EXPECT_FALSE(RunCommandLineAndWait(dir / "missing.exe", "\"" + (dir / "missing.exe") + "\"").started);
    WriteFile(dir / "setup.bat", "@exit /b 0\r\n");
    EXPECT_TRUE(MakeOwnerExecutable(dir / "setup.bat"));
    EXPECT_FALSE(MakeOwnerExecutable(dir / "missing.bat"));
}

// Runs under limits, in a job object.
class RunInJob : public ::testing::Test
{
protected:
    ProcessOutcome RunHandOff(int childSeconds, std::chrono::milliseconds timeout)
    {
        ProcessLimits limits;
        limits.timeout = timeout;
        return RunCommandLineAndWait(handOff, "\"" + handOff + "\" \"" + marker + "\" " +
                                                  std::to_string(childSeconds), limits);
    }

    // True while the process whose id the hand-off child wrote exists.
    bool ChildAlive() const
    {
        const std::string id = ReadFile(marker + ".pid");
        if (id.empty())
            return false;
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(id)));
        if (process == nullptr)
            return false;
        const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
        return alive;
    }

    TempDir dir;
    const std::string handOff = std::string(TEST_BIN_DIR) + "/hand_off.exe";
    const std::string marker = dir / "installed.txt";
};

// A time-out past 49.7 days' worth of milliseconds does not wrap round to
// a short one: 4294968 s once waited 704 ms.
TEST_F(RunInJob, ATimeoutBeyondThirtyTwoBitsOfMillisecondsIsNotShortened)
{
    WriteFile(dir / "setup.bat", "@ping -n 3 127.0.0.1 > nul\r\n@exit /b 0\r\n");
    ProcessLimits limits;
    limits.timeout = std::chrono::seconds(4294968);
    const ProcessOutcome outcome =
        RunCommandLineAndWait(dir / "setup.bat", "\"" + (dir / "setup.bat") + "\"", limits);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.Succeeded());
}

TEST_F(RunInJob, AHandOffChildIsWaitedForBeforeTheRunEnds)
{
    const ProcessOutcome outcome = RunHandOff(2, std::chrono::seconds(120));
    EXPECT_EQ(ReadFile(marker), "installed") << "the run ended before the child did";
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.groupError.empty()) << outcome.groupError;
}

TEST_F(RunInJob, AHandOffChildThatOutlivesTheTimeoutIsEnded)
{
    const ProcessOutcome outcome = RunHandOff(600, std::chrono::seconds(2));
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(ChildAlive()) << "the hand-off child outlived the time-out";
    EXPECT_FALSE(ReadFile(marker + ".pid").empty()) << "the child never ran";
}

// The system's own error codes decide how a refused start goes on.
TEST(StartErrors, ElevationRequiredAsksForRunasAndCancelledIsADecline)
{
    using Platform::Windows::ClassifyStartError;
    using Platform::Windows::StartFailure;
    EXPECT_EQ(ClassifyStartError(740), StartFailure::NeedsElevation); // ERROR_ELEVATION_REQUIRED
    EXPECT_EQ(ClassifyStartError(ERROR_CANCELLED), StartFailure::Declined);
    EXPECT_EQ(ClassifyStartError(ERROR_FILE_NOT_FOUND), StartFailure::Refused);
    EXPECT_EQ(ClassifyStartError(ERROR_ACCESS_DENIED), StartFailure::Refused);
    EXPECT_EQ(ClassifyStartError(ERROR_BAD_EXE_FORMAT), StartFailure::Refused);
}

// The plain start answers "elevation required" (wine never does): the
// program is started for real through the shell's "runas" verb, with its
// command line, and its exit code is the outcome; a refused prompt leaves
// it not started and declined.
class ElevatedStart : public ::testing::Test
{
protected:
    void TearDown() override { Platform::Windows::SetStartErrorsForTests(0, 0); }

    ProcessOutcome Run(unsigned long elevatedError)
    {
        Platform::Windows::SetStartErrorsForTests(740, elevatedError);
        WriteBatch(dir / "setup.bat", 7);
        ProcessLimits limits;
        limits.timeout = std::chrono::seconds(120);
        return RunCommandLineAndWait(dir / "setup.bat",
                                     "\"" + (dir / "setup.bat") + "\" /VERYSILENT \"two words\"", limits);
    }

    TempDir dir;
};

TEST_F(ElevatedStart, TheProgramRunsThroughRunasWithItsArgumentsAndExitCode)
{
    const ProcessOutcome outcome = Run(0);
    EXPECT_TRUE(outcome.started) << outcome.startError;
    EXPECT_TRUE(outcome.elevated);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_EQ(Trimmed(ReadFile(dir / "args.txt")), "/VERYSILENT \"two words\"");
}

TEST_F(ElevatedStart, ARefusedPromptIsADeclineAndNothingRuns)
{
    for (const unsigned long error : {static_cast<unsigned long>(ERROR_CANCELLED),
                                      static_cast<unsigned long>(ERROR_ACCESS_DENIED)})
    {
        SCOPED_TRACE(error);
        const ProcessOutcome outcome = Run(error);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.declined, error == ERROR_CANCELLED);
        EXPECT_NE(outcome.startError.find("(" + std::to_string(error) + ")"), std::string::npos)
            << outcome.startError;
        EXPECT_FALSE(boost::filesystem::exists(dir / "args.txt"));
    }
}
} // namespace
} // namespace Quorvel::Testing
