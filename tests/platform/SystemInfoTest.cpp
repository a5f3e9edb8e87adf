#include "platform/KnownFolders.h"
#include "platform/ModulePath.h"
#include "platform/SystemInfo.h"
#include "tests/platform/support/KnownFolderLookup.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <optional>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

TEST(KnownFolders, ProfileWithoutHomeComesFromThePasswordDatabase)
{
    EnvironmentScope environment;
    environment.Set("HOME", std::nullopt);
    EXPECT_FALSE(Lookup(KnownFolder::Profile).empty());
}

TEST(ModulePath, NamesTheRunningExecutable)
{
    std::string path;
    // Lookup is an inline function compiled into this program, so its address lies in the
    // executable itself.
    ASSERT_TRUE(ModuleFileOf(reinterpret_cast<const void*>(&Lookup), path));
    EXPECT_TRUE(boost::filesystem::equivalent(path, boost::dll::program_location())) << path;
}

TEST(SystemInfo, ThreadIdsDifferPerThread)
{
    const long mine = CurrentThreadId();
    // Starting from the same id makes the test fail if the thread stores nothing; join orders the
    // write before the read.
    long other = mine;
    std::thread([&other] { other = CurrentThreadId(); }).join();
    EXPECT_GT(mine, 0);
    EXPECT_NE(mine, other);
}

TEST(SystemInfo, OverridesReplaceTheSystemAnswersUntilCleared)
{
    const std::optional<OsVersion> real = RunningOsVersion();
    ASSERT_TRUE(real.has_value());
    EXPECT_GT(real->major, 0u);
    ASSERT_TRUE(Is64BitOperatingSystem().has_value());

    OverrideSystemAnswers({OsVersion{6, 1, 1}, false});
    EXPECT_EQ(RunningOsVersion()->major, 6u);
    EXPECT_EQ(RunningOsVersion()->servicePack, 1u);
    EXPECT_FALSE(*Is64BitOperatingSystem());
    ClearSystemAnswers();
    EXPECT_EQ(RunningOsVersion()->major, real->major);
}
} // namespace
} // namespace Quorvel::Testing
