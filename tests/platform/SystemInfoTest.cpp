#include "platform/KnownFolders.h"
#include "platform/ModulePath.h"
#include "platform/SystemInfo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace Quorvel::Platform;
using Quorvel::Testing::TempDir;
using Quorvel::Testing::WriteFile;

namespace
{
// Sets or clears environment variables for one test and restores them.
class EnvironmentScope
{
public:
    void Set(const char* name, const char* value)
    {
        Remember(name);
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    }
    ~EnvironmentScope()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void Remember(const char* name)
    {
        for (const auto& entry : saved)
            if (entry.first == name)
                return;
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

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
    environment.Set("XDG_DOWNLOAD_DIR", nullptr);
    environment.Set("HOME", home.Path().c_str());
    environment.Set("XDG_CONFIG_HOME", (home / "cfg").c_str());
    EXPECT_EQ(Lookup(KnownFolder::Downloads), home / "Fetched");
}

TEST(KnownFolders, DownloadsFallsBackToHomeDownloads)
{
    TempDir home;
    EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", nullptr);
    environment.Set("HOME", home.Path().c_str());
    environment.Set("XDG_CONFIG_HOME", (home / "missing").c_str());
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
    environment.Set("HOME", nullptr);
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
