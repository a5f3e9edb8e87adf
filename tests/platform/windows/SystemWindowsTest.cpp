#include "platform/KnownFolders.h"
#include "platform/ModulePath.h"
#include "platform/SystemInfo.h"
#include "platform/TextConversion.h"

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
    EXPECT_FALSE(SystemAtLeast(version->major, version->minor + 1, 0));
    EXPECT_FALSE(SystemAtLeast(version->major + 1, 0, 0));
    EXPECT_EQ(Is64BitOperatingSystem(), std::optional<bool>(true));
}

// Known folders come as ANSI text; the test user's name is not ASCII.
TEST(KnownFoldersOnWindows, FoldersAreTheSystemsInTheAnsiCodePage)
{
    std::string profile;
    ASSERT_TRUE(LookupKnownFolder(KnownFolder::Profile, profile));
    const char* userProfile = std::getenv("USERPROFILE");
    ASSERT_NE(userProfile, nullptr);
    EXPECT_EQ(profile, userProfile);
    std::string downloads;
    ASSERT_TRUE(LookupKnownFolder(KnownFolder::Downloads, downloads));
    EXPECT_EQ(downloads, profile + "\\Downloads");
    for (KnownFolder folder : {KnownFolder::ProgramData, KnownFolder::ProgramFilesX86,
                               KnownFolder::ProgramFilesX64, KnownFolder::UserState})
    {
        std::string path;
        ASSERT_TRUE(LookupKnownFolder(folder, path));
        EXPECT_EQ(path.substr(1, 2), ":\\") << path;
        EXPECT_NE(path.back(), '\\');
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

// Registry texts become ANSI text ending before the first character the
// code page lacks.
TEST(TextConversionOnWindows, NarrowTextIsAnsiAndEndsBeforeAMissingCharacter)
{
    EXPECT_EQ(NarrowFromUtf16(u"C:\\Zo\u00eb"), "C:\\Zo\xeb");
    EXPECT_EQ(NarrowFromUtf16(u"ab\u03a9cd"), "ab") << "no look-alike O for an omega";
    EXPECT_EQ(NarrowFromUtf16(u"ab\u4e2dcd"), "ab");
    EXPECT_EQ(NarrowFromUtf16(std::u16string(u"ab\0cd", 5)), "ab");
}
} // namespace
} // namespace Quorvel::Testing
