// The exclusive lock one updater holds per product: refused to a second
// holder, gone with the process however it ends, never inherited.
#include "platform/FileLock.h"
#include "platform/Process.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

using Result = ExclusiveFileLock::Result;

TEST(ExclusiveFileLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempDir dir;
    const std::string path = dir / "ABC.lock";
    ExclusiveFileLock first;
    ASSERT_EQ(first.TryAcquire(path), Result::Acquired);
    EXPECT_TRUE(first.IsHeld());
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ExclusiveFileLock second;
    EXPECT_EQ(second.TryAcquire(path), Result::HeldElsewhere);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_FALSE(boost::filesystem::exists(path)) << "released: the file goes";
    EXPECT_EQ(second.TryAcquire(path), Result::Acquired);
    // Whoever locks the deleted file (as one that opened it just before its
    // holder let go would) does not hold the lock at the path.
    const int stale = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(stale, 0);
    second.Release();
    ASSERT_EQ(::flock(stale, LOCK_EX | LOCK_NB), 0) << "the deleted file is free to lock";
    ExclusiveFileLock third;
    EXPECT_EQ(third.TryAcquire(path), Result::Acquired);
    ExclusiveFileLock fourth;
    EXPECT_EQ(fourth.TryAcquire(path), Result::HeldElsewhere);
    ::close(stale);

    ExclusiveFileLock nowhere;
    EXPECT_EQ(nowhere.TryAcquire(dir / "missing/ABC.lock"), Result::Failed);
}

TEST(ExclusiveFileLock, AKilledHolderLeavesNoLockBehind)
{
    TempDir dir;
    const std::string path = dir / "ABC.lock";
    const std::string waiter = dir / "waiter.pid";
    // flock(1) takes the same kind of lock and holds it alone (-o: its
    // command does not inherit it); then it is killed.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0)
    {
        ::execl("/usr/bin/flock", "flock", "-o", path.c_str(), "sh", "-c",
                ("echo $$ > '" + waiter + "'; exec sleep 600").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(waiter).find('\n') != std::string::npos; },
                          std::chrono::seconds(10)));
    ExclusiveFileLock lock;
    EXPECT_EQ(lock.TryAcquire(path), Result::HeldElsewhere);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.TryAcquire(path), Result::Acquired);
    ::kill(std::stoi(ReadFile(waiter)), SIGKILL);
}

TEST(ExclusiveFileLock, ProgramsStartedWhileItIsHeldDoNotInheritIt)
{
    TempDir dir;
    const std::string path = dir / "ABC.lock";
    ExclusiveFileLock lock;
    ASSERT_EQ(lock.TryAcquire(path), Result::Acquired);
    // The child lists what its descriptors point at.
    WriteScript(dir / "list", "ls -l /proc/$$/fd > '" + (dir / "fds.txt") + "'\n");
    ASSERT_TRUE(RunAndWait(dir / "list", {dir / "list"}).Succeeded());
    EXPECT_EQ(ReadFile(dir / "fds.txt").find("ABC.lock"), std::string::npos);
}
} // namespace
} // namespace Quorvel::Testing
