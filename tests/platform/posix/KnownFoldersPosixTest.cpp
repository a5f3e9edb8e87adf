// Known folders of the Linux build: the XDG download folder, the home folder
// and the fixed folders standing for the Windows ones (windows/ tests the
// system's known folders).

#include "platform/KnownFolders.h"
#include "tests/platform/support/KnownFolderLookup.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <optional>
#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

TEST(KnownFolders, DownloadsPrefersTheEnvironmentVariable)
{
    EnvironmentScope environment;
    // Both trailing slashes must go, not just one, so that callers can append a name to the
    // folder.
    environment.Set("XDG_DOWNLOAD_DIR", "/srv/dl//");
    EXPECT_EQ(Lookup(KnownFolder::Downloads), "/srv/dl");
}

TEST(KnownFolders, DownloadsReadsUserDirsWithHomeExpanded)
{
    TempDir home;
    boost::filesystem::create_directories(home.Path() / "cfg");
    // The comment and the desktop entry come first, so the reader has to pass over lines that are
    // not the download entry.
    WriteFile(home / "cfg/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EnvironmentScope environment;
    // The variable wins over the file, so a value inherited from the session would hide what this
    // test reads.
    environment.Set("XDG_DOWNLOAD_DIR", std::nullopt);
    environment.Set("HOME", home.Path().string());
    environment.Set("XDG_CONFIG_HOME", home / "cfg");
    // "$HOME/Fetched" becomes the temporary home followed by /Fetched.
    EXPECT_EQ(Lookup(KnownFolder::Downloads), home / "Fetched");
}

TEST(KnownFolders, DownloadsFallsBackToHomeDownloads)
{
    TempDir home;
    EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", std::nullopt);
    environment.Set("HOME", home.Path().string());
    // A folder that does not exist holds no user-dirs.dirs, so only the fallback below HOME is
    // left, whatever the real user has configured.
    environment.Set("XDG_CONFIG_HOME", home / "missing");
    EXPECT_EQ(Lookup(KnownFolder::Downloads), home / "Downloads");
    EXPECT_EQ(Lookup(KnownFolder::Profile), home.Path().string());
}

TEST(KnownFolders, UserStateIsTheXdgStateFolderWhenAbsoluteElseUnderHome)
{
    TempDir home;
    EnvironmentScope environment;
    environment.Set("HOME", home.Path().string());
    const struct
    {
        std::optional<std::string> variable;
        std::string expected;
    } cases[] = {
        {std::string("/srv/state/"), "/srv/state"},
        {std::string("relative/state"), home / ".local/state"},
        {std::string(""), home / ".local/state"},
        {std::nullopt, home / ".local/state"},
    };
    for (const auto& known : cases)
    {
        environment.Set("XDG_STATE_HOME", known.variable);
        EXPECT_EQ(Lookup(KnownFolder::UserState), known.expected) << known.variable.value_or("unset");
    }
}

TEST(KnownFolders, FixedFoldersOfThisBuild)
{
    EXPECT_EQ(Lookup(KnownFolder::ProgramData), "/var/lib");
    EXPECT_EQ(Lookup(KnownFolder::ProgramFilesX64), "/opt");
    EXPECT_EQ(Lookup(KnownFolder::ProgramFilesX86), "/opt");
}
} // namespace
} // namespace Quorvel::Testing
