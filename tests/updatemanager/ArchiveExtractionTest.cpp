// Unpacking a zip installer: where it goes, which entries are refused, and
// which bytes count as no archive.

#include "tests/updatemanager/support/ArchiveFixture.h"

#include "common/OutsideText.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <boost/crc.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

TEST_F(InstallerArchive, UnpacksBesideTheArchiveKeepingFoldersAndOverwritingFiles)
{
    const std::string archive = MakePackage("package.zip");
    WriteFile(dir / "top.txt", "old top, longer than the new one");
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile(dir / "top.txt"), "new top");
    EXPECT_EQ(ReadFile(dir / "sub/inner/deep.txt"), "deep");
    EXPECT_FALSE(fs::exists(dir / "deep.txt"));
}

TEST_F(InstallerArchive, UnpacksIntoTheExtractFolderAndCreatesIt)
{
    const std::string archive = MakePackage("package.zip");
    installer.extractFolder = dir / "target/nested";
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile(dir / "target/nested/top.txt"), "new top");
    EXPECT_EQ(ReadFile(dir / "target/nested/sub/inner/deep.txt"), "deep");
    EXPECT_FALSE(fs::exists(dir / "top.txt"));
}

TEST_F(InstallerArchive, AnExeNamedInstallerRecordedAsZipIsUnpacked)
{
    const std::string archive = MakePackage("setup.exe");
    WriteFile(archive + ".confirm", "{\"size\": \"1\", \"extension\": \".zip\"}");
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile(dir / "sub/inner/deep.txt"), "deep");
}

TEST_F(InstallerArchive, UnsafeEntriesAreSkippedAndLoggedAndTheRestIsUnpacked)
{
    const fs::path target = dir.Path() / "target";
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(outside);
    // As an archiver writes a name outside ASCII (the profile's on Windows).
    const std::string absolute = Platform::Utf8PathText(outside / "absolute.txt");
    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes({
                           {"first.txt", "first"},
                           {"../parent.txt", "parent"},
                           {"../parentdir/", "", ZipEntry::Folder},
                           {absolute, "absolute", ZipEntry::File, false, 0, 3, 0x800},
                           {"~/home.txt", "home"},
                           {"sub/../../middle.txt", "middle"},
                           {"escape", outside.string(), ZipEntry::Link},
                           {"escape/beneath.txt", "beneath"},
                           {"updir", "../outside", ZipEntry::Link},
                           {"updir/relative.txt", "relative"},
                           {"last.txt", "last"},
                       }));
    installer.extractFolder = target.string();
    LogCapture log;
    Run(archive);

    EXPECT_EQ(installer.status, ProductStatus::Error) << "entries were skipped";
    EXPECT_EQ(ReadFile((target / "first.txt").string()), "first");
    EXPECT_EQ(ReadFile((target / "last.txt").string()), "last");
    EXPECT_FALSE(fs::exists(dir.Path() / "parent.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "parentdir"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(target / "escape"));
    EXPECT_FALSE(fs::is_symlink(target / "updir"));
    EXPECT_FALSE(fs::exists(dir.Path() / "middle.txt"));
    for (const std::string name : {"../parent.txt", "../parentdir/", absolute.c_str(), "~/home.txt",
                                   "sub/../../middle.txt", "escape", "updir"})
        // Names are outside text: logged escaped (a Windows path's '\' doubled).
        EXPECT_EQ(log.Count("Skipped archive entry " + EscapeOutsideText(name) + ": "), 1u) << name;
    // With the links refused, these land in plain folders of the target.
    EXPECT_EQ(ReadFile((target / "escape/beneath.txt").string()), "beneath");
    EXPECT_EQ(ReadFile((target / "updir/relative.txt").string()), "relative");
    EXPECT_TRUE(log.Contains("Failed to unpack archive " + archive + ": 7 entries were not unpacked"));
    EXPECT_NE(log.Lines().back().find("| install         | "), std::string::npos);
}

TEST_F(InstallerArchive, AnEntryWithAWrongChecksumIsSkippedAndNotKept)
{
    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes({{"good.txt", "good"}, {"bad.txt", "bad bytes", ZipEntry::File, true}}));
    LogCapture log;
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::Error) << "a release with a bad entry is not installed";
    EXPECT_EQ(ReadFile(dir / "good.txt"), "good");
    EXPECT_FALSE(fs::exists(dir / "bad.txt"));
    EXPECT_TRUE(log.Contains("Skipped archive entry bad.txt: "));
}

std::string Backslashes()
{
    return ZipBytes({{"tool\\bin\\run", "run"}, {"tool\\docs\\", "", ZipEntry::Folder}});
}

std::string HardLinked()
{
    return ZipBytes({{"linked.txt", "new content"}});
}

// Deflated data that inflates to more than the sizes the archive declares.
std::string LongerThanDeclared()
{
    std::ostringstream archive;
    Poco::Zip::Compress compress(archive, true);
    std::istringstream input(std::string(1 << 20, 'z'));
    compress.addFile(input, Poco::DateTime(), Poco::Path("bomb.bin", Poco::Path::PATH_UNIX));
    compress.close();
    std::string bytes = archive.str();
    const std::string small = [] { std::string s; Put32(s, 1000); return s; }();
    bytes.replace(bytes.find("PK\x03\x04") + 22, 4, small);
    bytes.replace(bytes.find("PK\x01\x02") + 24, 4, small);
    return bytes;
}

std::string DeclaresMoreThanTheLimit()
{
    std::string bytes = ZipBytes({{"a.bin", "a"}, {"b.bin", "b"}});
    std::string huge;
    Put32(huge, 0xF0000000u); // 3.75 GiB each
    size_t at = 0;
    while ((at = bytes.find("PK\x01\x02", at)) != std::string::npos)
    {
        bytes.replace(at + 24, 4, huge);
        at += 4;
    }
    return bytes;
}

TEST_P(InstallerArchiveEntries, UnpackAsTheyWereMade)
{
    const fs::path target = dir.Path() / "target";
    fs::create_directories(target);
    if (GetParam().arrange)
        GetParam().arrange(target);
    const std::string archive = dir / "package.zip";
    WriteFile(archive, GetParam().bytes());
    installer.extractFolder = target.string();
    Run(archive);
    EXPECT_EQ(installer.status, GetParam().installs ? ProductStatus::InstallComplete : ProductStatus::Error);
    GetParam().check(target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerArchiveEntries,
    ::testing::Values(
        EntryCase{"BackslashesSeparateFolders", &Backslashes, true, nullptr,
                  [](const fs::path& target) {
                      EXPECT_EQ(ReadFile((target / "tool/bin/run").string()), "run");
                      EXPECT_TRUE(fs::is_directory(target / "tool/docs"));
                  }},
        EntryCase{"AHardLinkInTheTargetIsReplacedNotWrittenThrough", &HardLinked, true,
                  [](const fs::path& target) {
                      WriteFile((target.parent_path() / "victim.txt").string(), "untouched");
                      fs::create_hard_link(target.parent_path() / "victim.txt", target / "linked.txt");
                  },
                  [](const fs::path& target) {
                      EXPECT_EQ(ReadFile((target.parent_path() / "victim.txt").string()), "untouched");
                      EXPECT_EQ(ReadFile((target / "linked.txt").string()), "new content");
                  }},
        EntryCase{"DataLongerThanDeclaredIsCutAndFails", &LongerThanDeclared, false, nullptr,
                  [](const fs::path& target) { EXPECT_TRUE(fs::is_empty(target)); }},
        EntryCase{"DeclaredSizesOverTheLimitAreRefused", &DeclaresMoreThanTheLimit, false, nullptr,
                  [](const fs::path& target) { EXPECT_TRUE(fs::is_empty(target)); }}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

TEST_F(InstallerArchive, AnEmptyArchiveUnpacksNothingAndSucceeds)
{
    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes({}));
    EXPECT_TRUE(installer.ExtractArchive(archive));
}

TEST_F(InstallerArchive, AnArchiveThatCannotBeOpenedFails)
{
    EXPECT_FALSE(installer.ExtractArchive(dir.Path() / "missing.zip"));
}

// Bytes that the zip reader cannot make sense of as a whole archive.
struct UnreadableCase
{
    const char* name;
    std::string (*bytes)();
};

void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }

std::string TwoEntries()
{
    return ZipBytes({{"one.txt", "one"}, {"two.txt", "two"}});
}

std::string DamagedDirectory()
{
    std::string bytes = TwoEntries();
    bytes.replace(bytes.find("PK\x01\x02"), 4, "XXXX");
    return bytes;
}

std::string Truncated()
{
    return TwoEntries().substr(0, 40);
}

std::string WithoutDirectory()
{
    const std::string bytes = TwoEntries();
    return bytes.substr(0, bytes.find("PK\x01\x02"));
}

// A zip64 end record after the directory that declares far more bytes than
// the whole archive holds (2^48): the reader must not try to take them.
std::string Zip64RecordPastTheEnd()
{
    std::string bytes = TwoEntries();
    const std::string record = std::string("PK\x06\x06") + std::string("\0\0\0\0\0\0\x01\0", 8) +
                               std::string(44, '\0');
    bytes.insert(bytes.find("PK\x05\x06"), record);
    return bytes;
}

class InstallerUnreadableArchive : public InstallerArchive, public ::testing::WithParamInterface<UnreadableCase>
{
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool AddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool AddressSanitizer = false;
#endif

TEST_P(InstallerUnreadableArchive, EndsTheJobInErrorWithAnErrorLine)
{
    // The zip library asks for the declared 2^48 bytes; the program's
    // allocator refuses (std::bad_alloc), the sanitizer's ends the process.
    if (AddressSanitizer && std::string(GetParam().name) == "Zip64RecordPastTheEnd")
        GTEST_SKIP() << "the address sanitizer ends any allocation this large";
    const std::string archive = dir / "package.zip";
    WriteFile(archive, GetParam().bytes());
    LogCapture log;
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(installer.running);
    EXPECT_TRUE(log.Contains("Failed to unpack archive " + archive + ": "));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerUnreadableArchive,
    ::testing::Values(UnreadableCase{"Text", [] { return std::string("this is not an archive\n"); }},
                      UnreadableCase{"EmptyFile", [] { return std::string(); }},
                      UnreadableCase{"Truncated", &Truncated},
                      UnreadableCase{"DamagedCentralDirectory", &DamagedDirectory},
                      UnreadableCase{"NoCentralDirectory", &WithoutDirectory},
                      UnreadableCase{"Zip64RecordPastTheEnd", &Zip64RecordPastTheEnd}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });
} // namespace
} // namespace Quorvel::Testing
