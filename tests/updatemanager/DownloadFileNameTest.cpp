#include "updatemanager/src/DownloadFileName.h"

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/PartialRecord.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using UpdateManager::DownloadFileNameFromUrl;
using UpdateManager::MaxDownloadNameBytes;

struct NameCase
{
    const char* name;
    std::string url;
    std::string expected; // empty: refused
};

class DownloadFileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(DownloadFileName, IsThePlainLastPartOfThePathOrNothing)
{
    EXPECT_EQ(DownloadFileNameFromUrl(GetParam().url), GetParam().expected);
}

const std::string Base = "https://example.test/files/ABC/2.1/";

INSTANTIATE_TEST_SUITE_P(
    ServerChosenNames, DownloadFileName,
    ::testing::Values(
        NameCase{"Plain", Base + "setup-2.1.exe", "setup-2.1.exe"},
        NameCase{"NonAscii", Base + "instalator-\xC5\x82\xC3\xB3" "d\xC5\xBA.exe",
                 "instalator-\xC5\x82\xC3\xB3" "d\xC5\xBA.exe"},
        NameCase{"BlanksInside", Base + "my setup.exe", "my setup.exe"},
        NameCase{"QueryLeftOut", Base + "setup.exe?token=abc/def", "setup.exe"},
        NameCase{"FragmentLeftOut", Base + "setup.exe#part/two", "setup.exe"},
        NameCase{"NoPathAfterTheLastSlash", Base, ""},
        NameCase{"Dot", Base + ".", ""},
        NameCase{"DotDot", Base + "..", ""},
        NameCase{"BackslashClimb", Base + "x\\..\\..\\..\\..\\victim.txt", ""},
        NameCase{"Backslash", Base + "a\\b.exe", ""},
        NameCase{"DriveLetter", Base + "C:setup.exe", ""},
        NameCase{"AlternateStream", Base + "setup.exe:hidden", ""},
        NameCase{"DeviceName", Base + "CON", ""},
        NameCase{"DeviceNameLowerCase", Base + "nul", ""},
        NameCase{"DeviceNameWithExtension", Base + "aux.exe", ""},
        NameCase{"DeviceNameBlankBeforeExtension", Base + "com1 .txt", ""},
        NameCase{"NumberedDevice", Base + "LPT9.log", ""},
        NameCase{"NotADeviceName", Base + "console.exe", "console.exe"},
        NameCase{"DeviceNumberZeroIsNone", Base + "COM0.exe", "COM0.exe"},
        NameCase{"TrailingDot", Base + "setup.exe.", ""},
        NameCase{"TrailingBlank", Base + "setup.exe ", ""},
        NameCase{"LessThan", Base + "a<b.exe", ""},
        NameCase{"GreaterThan", Base + "a>b.exe", ""},
        NameCase{"Quote", Base + "a\"b.exe", ""},
        NameCase{"Pipe", Base + "a|b.exe", ""},
        NameCase{"Star", Base + "a*b.exe", ""},
        NameCase{"Tab", Base + "a\tb.exe", ""},
        NameCase{"Delete", Base + "a\x7F" "b.exe", ""},
        NameCase{"Nul", Base + std::string("a\0b.exe", 7), ""},
        NameCase{"BrokenUtf8", Base + "a\xC3.exe", ""},
        NameCase{"LongestKept", Base + std::string(MaxDownloadNameBytes - 4, 'a') + ".exe",
                 std::string(MaxDownloadNameBytes - 4, 'a') + ".exe"},
        NameCase{"TooLong", Base + std::string(MaxDownloadNameBytes - 3, 'a') + ".exe", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine keeps files of its own beside a download, under longer names,
// each written through a temporary name longer still: the longest name kept
// must leave room for them all.
TEST(DownloadFileNameRoom, TheLongestNameKeptStillTakesItsConfirmFileAndPartialRecord)
{
    const TempDir dir;
    const boost::filesystem::path installer =
        dir.Path() / (std::string(MaxDownloadNameBytes - 4, 'a') + ".exe");
    WriteFile(installer.string(), "abc");
    EXPECT_TRUE(UpdateManager::WriteConfirmFile(installer, "", ""));
    UpdateManager::PartialRecord record;
    record.url = "https://example.test/files/a.exe";
    EXPECT_EQ(UpdateManager::WritePartialRecord(installer, record), "");
}
} // namespace
} // namespace Quorvel::Testing
