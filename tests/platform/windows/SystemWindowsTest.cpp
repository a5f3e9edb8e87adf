#include "platform/KnownFolders.h"
#include "platform/ModulePath.h"
#include "platform/SystemInfo.h"
#include "platform/windows/WideText.h"
#include "tests/support/DownloadsFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <windows.h>

namespace Quorvel::Testing
{
namespace
{
using namespace Platform;

bool SystemAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack)
{
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = static_cast<WORD>(servicePack);
    DWORDLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition) != FALSE;
}

// The version is the greatest one the system admits, so comparing with it
// answers as VerifyVersionInfoW does.
TEST(SystemInfoOnWindows, TheVersionIsTheGreatestTheSystemAdmits)
{
    const std::optional<OsVersion> version = RunningOsVersion();
    ASSERT_TRUE(version);
    EXPECT_TRUE(SystemAtLeast(version->major, version->minor, version->servicePack));
    EXPECT_FALSE(SystemAtLeast(version->major, version->minor, version->servicePack + 1));
    // The service pack goes back to 0, so this asks for the lowest release of the next minor
    // version.
    EXPECT_FALSE(SystemAtLeast(version->major, version->minor + 1, 0));
    EXPECT_FALSE(SystemAtLeast(version->major + 1, 0, 0));
    EXPECT_EQ(Is64BitOperatingSystem(), std::optional<bool>(true));
}

// Known folders come as UTF-8; the test user's name is not ASCII.
TEST(KnownFoldersOnWindows, FoldersAreTheSystemsInUtf8)
{
    std::string profile;
    ASSERT_TRUE(LookupKnownFolder(KnownFolder::Profile, profile));
    const wchar_t* userProfile = _wgetenv(L"USERPROFILE");
    ASSERT_NE(userProfile, nullptr);
    EXPECT_EQ(profile, Windows::Utf8FromWide(userProfile));
    std::string downloads;
    ASSERT_TRUE(LookupKnownFolder(KnownFolder::Downloads, downloads));
    EXPECT_EQ(downloads, profile + "\\Downloads");
    for (KnownFolder folder : {KnownFolder::ProgramData, KnownFolder::ProgramFilesX86,
                               KnownFolder::ProgramFilesX64, KnownFolder::UserState})
    {
        std::string path;
        // Windows has no 64-bit Program Files folder for a 32-bit process.
        if (folder == KnownFolder::ProgramFilesX64 && sizeof(void*) == 4)
        {
            EXPECT_FALSE(LookupKnownFolder(folder, path)) << path;
            continue;
        }
        ASSERT_TRUE(LookupKnownFolder(folder, path));
        EXPECT_EQ(path.substr(1, 2), ":\\") << path;
        EXPECT_NE(path.back(), '\\');
    }
}

// A Downloads folder the user moved (the registry names it, as Windows
// does) to a folder whose name the ANSI code page lacks, or whose path is
// nearly as long as a known folder's may be, is found as it is.
TEST(KnownFoldersOnWindows, ARedirectedDownloadsFolderKeepsItsNameAndLength)
{
    TempDir dir;
    const boost::filesystem::path chinese = dir.Path() / L"\u4e0b\u8f7d";
    boost::filesystem::path longer = chinese / std::wstring(100, L'\u0436');
    longer /= std::wstring(MAX_PATH - 10 - longer.wstring().size() - 1, L'x');
    const boost::filesystem::path polish = dir.Path() / L"\u0141ukasz";
    const boost::filesystem::path cyrillic =
        dir.Path() / L"\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438";
    for (const boost::filesystem::path& folder : {polish, cyrillic, longer})
    {
        const DownloadsFolderRedirect redirect(folder);
        std::string downloads;
        ASSERT_TRUE(LookupKnownFolder(KnownFolder::Downloads, downloads)) << folder;
        EXPECT_EQ(downloads, Windows::Utf8FromWide(folder.wstring()));
    }
}

TEST(ModulePathOnWindows, NamesTheTestProgram)
{
    std::string path;
    ASSERT_TRUE(ModuleFileOf(reinterpret_cast<const void*>(&RunningOsVersion), path));
    EXPECT_EQ(path.substr(path.size() - std::string("platform_tests.exe").size()),
              "platform_tests.exe");
    EXPECT_EQ(path.substr(1, 2), ":\\");
}
} // namespace
} // namespace Quorvel::Testing
