#include "platform/Process.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

TEST(RunProcess, ReportsTheExitCodeAndPassesArgumentsUnchanged)
{
    TempDir dir;
    const std::string record = dir / "args.txt";
    WriteScript(dir / "prog", "for a in \"$@\"; do echo \"[$a]\" >> '" + record + "'; done\nexit 7\n");
    const ProcessOutcome outcome =
        RunCommandLineAndWait("\"" + (dir / "prog") + "\" /VERYSILENT \"two words\" x\\\"y");
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(ReadFile(record), "[/VERYSILENT]\n[two words]\n[x\"y]\n");
}

TEST(RunProcess, AProgramNamedApartIsStartedWhateverTheCommandLineNamesFirst)
{
    TempDir dir;
    const std::string record = dir / "args.txt";
    WriteScript(dir / "prog", "for a in \"$@\"; do echo \"[$a]\" >> '" + record + "'; done\nexit 3\n");
    const ProcessOutcome outcome =
        RunCommandLineAndWait(dir / "prog", "\"C:\\Other Folder\\setup.exe\" /VERYSILENT \"two words\"");
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(ReadFile(record), "[/VERYSILENT]\n[two words]\n");
    EXPECT_FALSE(RunCommandLineAndWait(dir / "missing", "\"" + (dir / "prog") + "\"").started);
}

// The log file, sockets and whatever else the updater holds open without
// close-on-exec must not reach an installer.
TEST(RunProcess, TheChildGetsOnlyStandardInputOutputAndError)
{
    TempDir dir;
    const int file = ::open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0600);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 3);
    ASSERT_GE(socket, 3);
    const std::string record = dir / "fds.txt";
    const std::string lister = std::string(TEST_BIN_DIR) + "/open_descriptors";
    EXPECT_TRUE(RunAndWait(lister, {lister, record}).Succeeded());
    EXPECT_EQ(ReadFile(record), "0\n1\n2\n");
    EXPECT_TRUE(RunCommandLineAndWait(lister, "lister \"" + record + "\"").Succeeded());
    EXPECT_EQ(ReadFile(record), "0\n1\n2\n");
    ::close(file);
    ::close(socket);
}

TEST(RunProcess, AMissingProgramDoesNotStart)
{
    const ProcessOutcome outcome = RunAndWait("/nonexistent/program", {"/nonexistent/program"});
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.Succeeded());
}

TEST(RunProcess, ASignalIsNotSuccess)
{
    TempDir dir;
    WriteScript(dir / "prog", "kill -TERM $$\n");
    const ProcessOutcome outcome = RunAndWait(dir / "prog", {dir / "prog"});
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.exited);
    EXPECT_FALSE(outcome.Succeeded());
}

TEST(RunProcess, OwnerExecuteBitIsAdded)
{
    TempDir dir;
    WriteFile(dir / "setup.bin", "#!/bin/sh\nexit 0\n");
    ::chmod((dir / "setup.bin").c_str(), 0640);
    ASSERT_TRUE(MakeOwnerExecutable(dir / "setup.bin"));
    struct stat info{};
    ASSERT_EQ(::stat((dir / "setup.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0740u);
    EXPECT_TRUE(RunAndWait(dir / "setup.bin", {"setup.bin"}).Succeeded());
    EXPECT_FALSE(MakeOwnerExecutable(dir / "missing"));
}

// Time-outs: the program's whole process group is ended, politely first.
class RunWithLimits : public ::testing::Test
{
protected:
    ProcessOutcome Run(const std::string& body, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds grace = std::chrono::seconds(5))
    {
        WriteScript(dir / "prog", body);
        ProcessLimits limits;
        limits.timeout = timeout;
        limits.grace = grace;
        return RunCommandLineAndWait(dir / "prog", "prog", limits);
    }

    // True while a process with the pid written to `file` exists.
    static bool Alive(const std::string& file)
    {
        const std::string text = ReadFile(file);
        if (text.empty())
            return false;
        return ::kill(std::stoi(text), 0) == 0;
    }

    TempDir dir;
};

TEST_F(RunWithLimits, AProgramThatEndsInTimeKeepsItsExitCode)
{
    const ProcessOutcome outcome = Run("exit 4\n", std::chrono::seconds(30));
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 4);
    EXPECT_FALSE(outcome.timedOut);
}

TEST_F(RunWithLimits, AHangingProgramAndWhatItStartedGetTerminated)
{
    const std::string child = dir / "child.pid";
    // The shell waits for a child of its own, in its group.
    const ProcessOutcome outcome =
        Run("sleep 600 &\necho $! > '" + child + "'\nwait\n", std::chrono::milliseconds(500));
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_TRUE(WaitUntil([&] { return !Alive(child); }, std::chrono::seconds(10)))
        << "the installer's own child outlived it";
}

TEST_F(RunWithLimits, AProgramThatIgnoresTerminationIsKilledAfterTheGrace)
{
    const ProcessOutcome outcome = Run("trap '' TERM\nwhile :; do sleep 0.1; done\n",
                                       std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, SIGKILL);
}

TEST_F(RunWithLimits, NoTimeoutWaitsAsLongAsTheProgramRuns)
{
    const ProcessOutcome outcome = Run("sleep 1\nexit 0\n", std::chrono::milliseconds(0));
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_FALSE(outcome.timedOut);
}

// A program that hands off to a child and exits is not done: the run lasts
// until the child has ended too, with or without a time-out.
TEST_F(RunWithLimits, AHandOffChildIsWaitedForBeforeTheRunEnds)
{
    for (const auto timeout : {std::chrono::milliseconds(60000), std::chrono::milliseconds(0)})
    {
        SCOPED_TRACE(timeout.count());
        const std::string done = dir / "child-done";
        ::unlink(done.c_str());
        const ProcessOutcome outcome =
            Run("(sleep 1; echo installed > '" + done + "') &\nexit 0\n", timeout);
        EXPECT_EQ(ReadFile(done), "installed\n") << "the run ended before the child did";
        EXPECT_TRUE(outcome.Succeeded());
        EXPECT_FALSE(outcome.timedOut);
    }
}

TEST_F(RunWithLimits, AHandOffChildThatOutlivesTheTimeoutIsEnded)
{
    const std::string child = dir / "child.pid";
    const ProcessOutcome outcome =
        Run("sleep 600 &\necho $! > '" + child + "'\nexit 0\n", std::chrono::milliseconds(500));
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(WaitUntil([&] { return !Alive(child); }, std::chrono::seconds(10)))
        << "the hand-off child outlived the time-out";
}
} // namespace
} // namespace Quorvel::Testing
