#include "platform/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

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

// A C run-time program splits the command line back into the arguments.
TEST(RunProcessOnWindows, AProgramReceivesTheArgumentsByTheRunTimeRules)
{
    TempDir dir;
    const std::string program = std::string(TEST_BIN_DIR) + "/record_arguments.exe";
    // "\xeb" is an e with diaeresis in the ANSI code page of the tests.
    const std::string record = dir / "record \xeb.txt";
    const ProcessOutcome outcome = RunCommandLineAndWait(
        program, "\"" + program + "\" \"" + record + "\" /VERYSILENT \"two words\" x\\\"y");
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(RecordOf(record), "[" + record + "]\n[/VERYSILENT]\n[two words]\n[x\"y]\n");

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
} // namespace
} // namespace Quorvel::Testing
