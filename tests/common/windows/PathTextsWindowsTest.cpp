#include "common/Paths.h"
#include "common/Resources.h"

#include "platform/PathText.h"
#include "platform/Process.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
// Windows paths: '\' and '/' both separate, '\' is written.
TEST(PathTextsOnWindows, FollowTheWindowsSeparators)
{
    EXPECT_EQ(TrimTrailingSeparators("C:\\foo\\\\\\"), "C:\\foo");
    // A mixed run of both separators is trimmed as one.
    EXPECT_EQ(TrimTrailingSeparators("C:\\foo/\\/"), "C:\\foo");
    EXPECT_EQ(TrimTrailingSeparators("\\\\\\"), "");
    // The forward slashes come back as backslashes, in the part that is kept too.
    EXPECT_EQ(ParentDirectory("C:/a/b/"), "C:\\a");
    EXPECT_EQ(ParentDirectory("C:\\a\\b\\c.txt"), "C:\\a\\b");
    EXPECT_EQ(ParentDirectory("name"), "");
    EXPECT_EQ(FileNameOf("C:\\P\\setup.exe"), "setup.exe");
    EXPECT_EQ(FileNameOf("setup.exe"), "setup.exe");
    EXPECT_EQ(StripExtension("C:\\a.b\\file"), "C:\\a.b\\file");
    EXPECT_EQ(StripExtension("setup.exe"), "setup");
    EXPECT_EQ(StripExtension("archive.tar.gz"), "archive.tar");
}

// A program in a folder whose name the ANSI code page lacks finds its own
// file under that name.
TEST(ModuleFileOnWindows, AProgramInAFolderOfAnyNameFindsItself)
{
    TempDir dir;
    const boost::filesystem::path folder = dir.Path() / L"\u4e0b\u8f7d \u0141ukasz";
    boost::filesystem::create_directories(folder);
    const boost::filesystem::path probe = folder / "probe.exe";
    boost::filesystem::copy_file(boost::filesystem::path(TEST_BIN_DIR) / "module_path_probe.exe",
                                 probe);
    const std::string out = dir / "path.txt";
    const std::string program = Platform::Utf8PathText(probe);
    ASSERT_TRUE(Platform::RunAndWait(program, {program, out}).Succeeded());
    EXPECT_TRUE(boost::filesystem::equivalent(ReadFile(out), probe)) << ReadFile(out);
}

TEST(ResourcesOnWindows, NamesTheProductAfterTheModuleAndFindsProgramData)
{
    LogCapture capture;
    const std::string path = GetDyLibFullPath();
    ASSERT_GT(path.size(), 3u);
    EXPECT_TRUE(path[0] >= 'A' && path[0] <= 'Z') << "drive letter in upper case: " << path;
    EXPECT_EQ(path.substr(1, 2), ":\\");
    Resources* resources = Resources::Instance();
    EXPECT_EQ(resources->ProductName(), "common_tests");
    std::string programData;
    ASSERT_TRUE(GetKnownFolderPath(KnownFolder::ProgramData, programData));
    EXPECT_EQ(resources->ProgramDataPath(), programData);
    EXPECT_TRUE(capture.Contains("[CONF] productname:common_tests"));
}
} // namespace
} // namespace Quorvel::Testing
