#include "tests/updatemanager/support/ConfirmFileFixture.h"

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/Installer.h"
#include "updatemanager/src/ProductKey.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

TEST_F(ConfirmFile, IsNamedAfterTheInstallerFileWithItsExtensionKept)
{
    EXPECT_EQ(installer.ConfirmPath(), dir.Path() / "setup.exe.confirm");
}

TEST_F(ConfirmFile, RecordDownloadWritesIndentedJsonWithTheComputedChecksumAndOwnExtension)
{
    WriteFile(InstallerFile(), "abc");
    // Empty arguments ask RecordDownload to work out both values itself: the checksum from the
    // file's content, the extension from its path.
    ASSERT_TRUE(installer.RecordDownload("", ""));
    // The checksum is the MD5 digest of the three bytes "abc". The size is written as a JSON
    // string, not as a number.
    EXPECT_EQ(ReadFile(ConfirmFileName()),
              "{\n"
              "    \"size\": \"3\",\n"
              "    \"checksum\": \"900150983cd24fb0d6963f7d28e17f72\",\n"
              "    \"extension\": \".exe\"\n"
              "}\n");
}

TEST_F(ConfirmFile, RecordDownloadKeepsTheGivenChecksumAndExtensionAndReplacesAnOldFile)
{
    WriteFile(InstallerFile(), "12345");
    WriteFile(ConfirmFileName(), "an older and much longer confirm file that must not leave a tail");
    // Given values are stored as they are: the checksum is not compared with the content "12345",
    // and ".zip" wins over the path's ".exe".
    ASSERT_TRUE(installer.RecordDownload("0123456789abcdef0123456789abcdef", ".zip"));
    EXPECT_EQ(ReadFile(ConfirmFileName()),
              "{\n"
              "    \"size\": \"5\",\n"
              "    \"checksum\": \"0123456789abcdef0123456789abcdef\",\n"
              "    \"extension\": \".zip\"\n"
              "}\n");
}

TEST_F(ConfirmFile, ANameWithoutADotIsRecordedWithAnEmptyExtension)
{
    installer.installerPath = dir.Path() / "setup";
    WriteFile(InstallerFile(), "x");
    ASSERT_TRUE(installer.RecordDownload("c", ""));
    // The line feed directly after the empty quotes also shows that the extension is the last
    // member, with no comma behind it.
    EXPECT_NE(ReadFile(ConfirmFileName()).find("\"extension\": \"\"\n"), std::string::npos);
    EXPECT_EQ(InstallerExtension(installer.installerPath), "");
}

TEST_F(ConfirmFile, RecordedDownloadOfTheInstallerMakesItAvailableAndDropsTheSideFile)
{
    WriteFile(InstallerFile(), "complete installer");
    WriteFile(InstallerFile() + ".partial", "{}");
    ASSERT_TRUE(installer.RecordDownload("", ""));
    // The recorded 18 bytes match the file, so nothing is left to resume: the count of downloaded
    // bytes is 0 and the side file is gone.
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(installer.downloadedSize, 0);
    EXPECT_FALSE(fs::exists(InstallerFile() + ".partial"));
}

TEST_F(ConfirmFile, AConfirmFileThatCannotBeCreatedIsLoggedAndReportedAsFailure)
{
    WriteFile(InstallerFile(), "abc");
    // Nothing confirmed: the partial download's side file stays for a resume.
    WriteFile(InstallerFile() + ".partial", "{}");
    fs::create_directory(ConfirmFileName());
    LogCapture log;
    EXPECT_FALSE(installer.RecordDownload("", ""));
    // The whole file is written beside it and cannot be renamed over a folder.
    EXPECT_TRUE(log.Contains("Failed to write confirm file " + ConfirmFileName() + ": cannot rename "));
    EXPECT_NE(log.Lines().at(0).find("| update_manager  | error  | "), std::string::npos);
    EXPECT_TRUE(fs::is_directory(ConfirmFileName()));
    EXPECT_TRUE(fs::exists(InstallerFile() + ".partial"));
}

// One row of the completion check: what is on disk before RefreshStatus and
// what it concludes.
struct CompletionCase
{
    // Also becomes the suffix of the test's name, where GoogleTest accepts only letters, digits
    // and underscores.
    const char* name;
    // No value means the file is not created; an empty string creates a file of zero bytes.
    std::optional<std::string> installer;
    std::optional<std::string> confirm;
    ProductStatus before;
    ProductStatus after;
    int64_t downloadedSize;
    // Whether a confirm file exists after the refresh; false as well for rows that never had one.
    bool confirmKept;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it, failures would show the row as raw bytes.
void PrintTo(const CompletionCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ConfirmFile.
class ConfirmFileCompletion : public ConfirmFile, public ::testing::WithParamInterface<CompletionCase>
{
};

TEST_P(ConfirmFileCompletion, DecidesTheStatusFromTheFiles)
{
    const CompletionCase& row = GetParam();
    if (row.installer)
        WriteFile(InstallerFile(), *row.installer);
    if (row.confirm)
        WriteFile(ConfirmFileName(), *row.confirm);
    installer.status = row.before;
    // No row expects 77, so a refresh that leaves the count untouched fails.
    installer.downloadedSize = 77;

    Refresh();
    EXPECT_EQ(installer.status, row.after);
    EXPECT_EQ(installer.downloadedSize, row.downloadedSize);
    EXPECT_EQ(fs::exists(ConfirmFileName()), row.confirmKept);
}

const ProductStatus Paused = ProductStatus::DownloadPaused;
const ProductStatus Available = ProductStatus::InstallerAvailable;

// The installer is complete only if its size is above zero and equals the recorded one, given as a
// string or a number. "6abc" does not count as 6, and an empty file with a recorded 0 stays
// paused. Where an installer file exists, a confirm file that does not prove completion is
// deleted; without an installer file it is kept. DownloadInterrupted survives an incomplete
// result, where Error becomes DownloadPaused, but gives way to InstallerAvailable on a match.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfirmFileCompletion,
    ::testing::Values(
        CompletionCase{"NoInstallerFile", std::nullopt, std::string("{\"size\": \"6\"}"),
                       ProductStatus::Error, ProductStatus::UpdateNeeded, 0, true},
        CompletionCase{"NoConfirmFile", std::string("123456"), std::nullopt, ProductStatus::Error,
                       Paused, 6, false},
        CompletionCase{"NoConfirmFileKeepsAnInterruption", std::string("123456"), std::nullopt,
                       ProductStatus::DownloadInterrupted, ProductStatus::DownloadInterrupted, 6, false},
        CompletionCase{"SizeAsString", std::string("123456"), std::string("{\"size\": \"6\"}"),
                       ProductStatus::Error, Available, 0, true},
        CompletionCase{"SizeAsNumberAndOtherMembers", std::string("123456"),
                       std::string("{\"extra\": [1, 2], \"size\": 6, \"checksum\": \"\"}"),
                       ProductStatus::DownloadInterrupted, Available, 0, true},
        CompletionCase{"OtherSize", std::string("123456"), std::string("{\"size\": \"5\"}"),
                       ProductStatus::Error, Paused, 6, false},
        CompletionCase{"DigitsFollowedByLetters", std::string("123456"),
                       std::string("{\"size\": \"6abc\"}"), ProductStatus::Error, Paused, 6, false},
        CompletionCase{"NoSizeMember", std::string("123456"), std::string("{\"checksum\": \"x\"}"),
                       ProductStatus::Error, Paused, 6, false},
        CompletionCase{"NotJson", std::string("123456"), std::string("size=6"),
                       ProductStatus::DownloadInterrupted, ProductStatus::DownloadInterrupted, 6, false},
        CompletionCase{"EmptyInstallerFile", std::string(), std::string("{\"size\": \"0\"}"),
                       ProductStatus::Error, Paused, 0, false}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

TEST_F(ConfirmFile, AFileOfThreeGibibytesIsCompleteWhenItsSizeIsRecorded)
{
    // The file has to exist before resize_file can extend it.
    WriteFile(InstallerFile(), "");
    // 3221225472 bytes, above the signed 32-bit maximum of 2147483647, so a size held in an int
    // anywhere on the way would not match. The cast comes before the shift because 3 << 30 would
    // overflow an int.
    const int64_t threeGiB = int64_t(3) << 30;
    fs::resize_file(installer.installerPath, threeGiB); // sparse: takes no disk space
    WriteFile(ConfirmFileName(), "{\"size\": \"" + std::to_string(threeGiB) + "\"}");
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::InstallerAvailable);
}

// A tampered file may record any number; one below zero is no size.
TEST_F(ConfirmFile, ANegativeRecordedSizeRecordsNone)
{
    WriteFile(ConfirmFileName(), "{\"size\": \"-1000\", \"checksum\": \"01\"}");
    LogCapture log;
    EXPECT_EQ(RecordedSize(ConfirmFileName()), 0);
    EXPECT_TRUE(log.Contains("Error reading confirm file " + ConfirmFileName() + "("));
}

TEST_F(ConfirmFile, ConfirmFileThatIsNotJsonIsLoggedWithTheParserError)
{
    WriteFile(InstallerFile(), "123");
    // Ends where the value should start, so the parser fails at the end of the input.
    WriteFile(ConfirmFileName(), "{\"size\": ");
    LogCapture log;
    Refresh();
    EXPECT_TRUE(log.Contains("Error reading confirm file " + ConfirmFileName() + "("));
}

TEST_F(ConfirmFile, DeeplyNestedConfirmFileIsAParseErrorNotACrash)
{
    WriteFile(InstallerFile(), "123");
    // The second brace is already a syntax error, since a member name must follow the first. The
    // expected message speaks of depth all the same, so the depth check has to come before that
    // error.
    WriteFile(ConfirmFileName(), std::string(100000, '{'));
    LogCapture log;
    Refresh();
    EXPECT_TRUE(log.Contains("nesting too deep"));
    EXPECT_EQ(installer.status, ProductStatus::DownloadPaused);
    // Nested arrays are valid up to the missing end, so here depth is the first obstacle. This
    // time the other reader, InstallerExtension, meets it and falls back to the path's extension.
    WriteFile(ConfirmFileName(), std::string(100000, '['));
    EXPECT_EQ(InstallerExtension(installer.installerPath), ".exe");
}

TEST_F(ConfirmFile, AFolderInPlaceOfTheConfirmFileThatCannotBeRemovedLeavesTheDownloadPaused)
{
    WriteFile(InstallerFile(), "123");
    fs::create_directory(ConfirmFileName());
    // A folder with content cannot be deleted by a plain remove, while an empty one could. That
    // makes the removal fail after the reading has failed, and both messages are expected.
    WriteFile((fs::path(ConfirmFileName()) / "inside").string(), "x");
    LogCapture log;
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::DownloadPaused);
    EXPECT_EQ(installer.downloadedSize, 3);
    EXPECT_TRUE(log.Contains("Error reading confirm file " + ConfirmFileName() + "("));
    EXPECT_TRUE(log.Contains("Failed to remove " + ConfirmFileName() + "("));
}

TEST_F(ConfirmFile, VersionsDecideBeforeTheFilesAreLookedAt)
{
    WriteFile(InstallerFile(), "123456");
    // Going by the files alone the installer would be available, 6 bytes recorded and 6 present,
    // so each status below comes from the versions.
    WriteFile(ConfirmFileName(), "{\"size\": \"6\"}");

    installer.RefreshStatus("1.0", "not_installed");
    EXPECT_EQ(installer.status, ProductStatus::Unknown);
    installer.RefreshStatus("2.0.0.0", "2.0");
    EXPECT_EQ(installer.status, ProductStatus::UpToDate);
    installer.RefreshStatus("2.1", "2.0");
    EXPECT_EQ(installer.status, ProductStatus::UpToDate);

    // The same versions gave Unknown above, but a running download keeps its status. Its byte
    // count is still reset, from 12 to 0.
    installer.status = ProductStatus::DownloadInProgress;
    installer.downloadedSize = 12;
    installer.RefreshStatus("1.0", "not_installed");
    EXPECT_EQ(installer.status, ProductStatus::DownloadInProgress);
    EXPECT_EQ(installer.downloadedSize, 0);
}

TEST_F(ConfirmFile, SetupStoresTheProductAndRefreshesItsStatus)
{
    WriteFile(InstallerFile(), "12");
    Installer fresh;
    // The status passed in does not last: 3.1 is newer than 0.0 and a file of 2 bytes lies there
    // without a confirm file, so the refresh within Setup ends at DownloadPaused.
    fresh.Setup("https://example.invalid/setup.exe", installer.installerPath, dir.Path() / "uninstall",
                ProductStatus::Unknown, "0.0", "3.1", ProductKey{"ABC", "soft"});
    EXPECT_TRUE(fresh.initialized);
    EXPECT_EQ(fresh.sku, "ABC");
    EXPECT_EQ(fresh.type, "soft");
    EXPECT_EQ(fresh.url, "https://example.invalid/setup.exe");
    EXPECT_EQ(fresh.uninstallerPath, dir.Path() / "uninstall");
    EXPECT_EQ(fresh.status, ProductStatus::DownloadPaused);
    EXPECT_EQ(fresh.downloadedSize, 2);
}

// What InstallerExtension answers for a file setup.bin and its confirm file.
struct ExtensionCase
{
    const char* name;
    std::optional<std::string> confirm;
    const char* extension;
};

void PrintTo(const ExtensionCase& row, std::ostream* out) { *out << row.name; }

// A class of its own because a parameterized fixture has one parameter type, and this table's rows
// differ from those of ConfirmFileCompletion.
class ConfirmFileExtension : public ConfirmFile, public ::testing::WithParamInterface<ExtensionCase>
{
};

TEST_P(ConfirmFileExtension, PrefersTheRecordedExtension)
{
    // The installer file itself is not created: the answer rests on the path and the confirm file
    // alone.
    installer.installerPath = dir.Path() / "setup.bin";
    if (GetParam().confirm)
        WriteFile(ConfirmFileName(), *GetParam().confirm);
    EXPECT_EQ(InstallerExtension(installer.installerPath), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfirmFileExtension,
    ::testing::Values(ExtensionCase{"Recorded", std::string("{\"extension\": \".zip\"}"), ".zip"},
                      ExtensionCase{"RecordedEmpty", std::string("{\"extension\": \"\"}"), ".bin"},
                      ExtensionCase{"NotRecorded", std::string("{\"size\": \"1\"}"), ".bin"},
                      ExtensionCase{"NotJson", std::string("extension=.zip"), ".bin"},
                      ExtensionCase{"NoConfirmFile", std::nullopt, ".bin"},
                      // A tampered folder: a recorded extension that would name a
                      // file elsewhere than beside the installer is not taken.
                      ExtensionCase{"RecordedWithASlash",
                                    std::string("{\"extension\": \".exe/../../x\"}"), ".bin"},
                      ExtensionCase{"RecordedWithABackslash",
                                    std::string("{\"extension\": \".exe\\\\..\\\\x\"}"), ".bin"},
                      ExtensionCase{"RecordedWithAColon",
                                    std::string("{\"extension\": \".exe:s\"}"), ".bin"},
                      ExtensionCase{"RecordedWithoutADot", std::string("{\"extension\": \"exe\"}"),
                                    ".bin"}),
    [](const ::testing::TestParamInfo<ExtensionCase>& info) { return info.param.name; });

TEST_F(ConfirmFile, RecordDownloadDecidesTheExtensionThatInstallerExtensionReturns)
{
    installer.installerPath = dir.Path() / "setup.bin";
    WriteFile(InstallerFile(), "x");
    ASSERT_TRUE(installer.RecordDownload("", ".zip"));
    EXPECT_EQ(InstallerExtension(installer.installerPath), ".zip");
    // The second call replaces the record: with no extension given it stores the path's ".bin" and
    // does not carry over the earlier ".zip".
    ASSERT_TRUE(installer.RecordDownload("", ""));
    EXPECT_EQ(InstallerExtension(installer.installerPath), ".bin");
}

TEST_F(ConfirmFile, ExtensionOfAFolderInPlaceOfTheConfirmFileIsTheOwnOne)
{
    installer.installerPath = dir.Path() / "setup.bin";
    fs::create_directory(ConfirmFileName());
    EXPECT_EQ(InstallerExtension(installer.installerPath), ".bin");
}
} // namespace
} // namespace Quorvel::Testing
