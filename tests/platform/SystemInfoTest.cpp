#include "platform/KnownFolders.h"
#include "platform/ModulePath.h"
#include "platform/SystemInfo.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace Quorvel::Platform;
using Quorvel::Testing::EnvironmentScope;
using Quorvel::Testing::TempDir;
using Quorvel::Testing::WriteFile;

namespace
{
std::string Lookup(KnownFolder folder)
{
    std::string path = "unchanged";
    EXPECT_TRUE(LookupKnownFolder(folder, path));
    return path;
}
} // namespace

TEST(KnownFolders, DownloadsPrefersTheEnvironmentVariable)
{
    EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", "/srv/dl//");
    EXPECT_EQ(Lookup(KnownFolder::Downloads), "/srv/dl");
}

TEST(KnownFolders, DownloadsReadsUserDirsWithHomeExpanded)
{
    TempDir home;
    boost::filesystem::create_directories(home.Path() / "cfg");
    WriteFile(home / "cfg/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", std::nullopt);
    environment.Set("HOME", home.Path().string());
    environment.Set("XDG_CONFIG_HOME", home / "cfg");
    EXPECT_EQ(Lookup(KnownFolder::Downloads), home / "Fetched");
}

TEST(KnownFolders, DownloadsFallsBackToHomeDownloads)
{
    TempDir home;
    EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", std::nullopt);
    environment.Set("HOME", home.Path().string());
    environment.Set("XDG_CONFIG_HOME", home / "missing");
    EXPECT_EQ(Lookup(KnownFolder::Downloads), home / "Downloads");
    EXPECT_EQ(Lookup(KnownFolder::Profile), home.Path().string());
}

TEST(KnownFolders, FixedFoldersOfThisBuild)
{
    EXPECT_EQ(Lookup(KnownFolder::ProgramData), "/var/lib");
    EXPECT_EQ(Lookup(KnownFolder::ProgramFilesX64), "/opt");
    EXPECT_EQ(Lookup(KnownFolder::ProgramFilesX86), "/opt");
}

TEST(KnownFolders, ProfileWithoutHomeComesFromThePasswordDatabase)
{
    EnvironmentScope environment;
    environment.Set("HOME", std::nullopt);
    EXPECT_FALSE(Lookup(KnownFolder::Profile).empty());
}

TEST(ModulePath, NamesTheRunningExecutable)
{
    std::string path;
    ASSERT_TRUE(ModuleFileOf(reinterpret_cast<const void*>(&Lookup), path));
    EXPECT_EQ(boost::filesystem::canonical(path), boost::filesystem::canonical("/proc/self/exe"));
}

TEST(SystemInfo, ThreadIdsDifferPerThread)
{
    const long mine = CurrentThreadId();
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
