#include "common/CException.h"
#include "common/CSingleton.h"
#include "common/Paths.h"
#include "common/Resources.h"
#include "tests/support/LogCapture.h"
#include "platform/Process.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <thread>
#include <vector>

using namespace Quorvel;

TEST(PathTexts, TrimTrailingSeparators)
{
    EXPECT_EQ(TrimTrailingSeparators("/opt/foo///"), "/opt/foo");
    EXPECT_EQ(TrimTrailingSeparators("///"), "");
    EXPECT_EQ(TrimTrailingSeparators(""), "");
    EXPECT_EQ(TrimTrailingSeparators("a\\"), "a\\"); // a backslash is a name character here
}

TEST(PathTexts, ParentDirectoryAndFileName)
{
    EXPECT_EQ(ParentDirectory("/a/b/"), "/a");
    EXPECT_EQ(ParentDirectory("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(ParentDirectory("name"), "");
    EXPECT_EQ(FileNameOf("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(FileNameOf("c.txt"), "c.txt");
    EXPECT_EQ(FileNameOf("/a/"), "");
}

TEST(PathTexts, StripExtension)
{
    EXPECT_EQ(StripExtension("/a.b/file"), "/a.b/file");
    EXPECT_EQ(StripExtension("setup.exe"), "setup");
    EXPECT_EQ(StripExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(StripExtension("plain"), "plain");
}

TEST(PathTexts, QuotedPathEscapesQuotesAndAmpersands)
{
    EXPECT_EQ(QuotedPath("/tmp/a b"), "\"/tmp/a b\"");
    EXPECT_EQ(QuotedPath("/tmp/\"R&D\""), "\"/tmp/&\"R&&D&\"\"");
}

TEST(KnownFolderPath, GivesTheFolderWithoutTrailingSeparators)
{
    Testing::EnvironmentScope environment;
    environment.Set("XDG_DOWNLOAD_DIR", std::string("/srv/downloads/"));
    std::string out = "before";
    EXPECT_TRUE(GetKnownFolderPath(KnownFolder::Downloads, out));
    EXPECT_EQ(out, "/srv/downloads");
}

TEST(ModuleFile, GetDyLibFullPathNamesThisProgram)
{
    const std::string path = GetDyLibFullPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(boost::filesystem::canonical(path), boost::filesystem::canonical("/proc/self/exe"));
}

// The loader reports argv[0] as the main executable's file name; a program
// started with another absolute argv[0] must still find its own file.
TEST(ModuleFile, GetDyLibFullPathIgnoresAFalseArgumentZero)
{
    Quorvel::Testing::TempDir dir;
    const std::string probe = std::string(TEST_BIN_DIR) + "/module_path_probe";
    const std::string out = dir / "path.txt";
    for (const std::string& argumentZero : {probe, std::string("/usr/bin/env"), dir / "nothing"})
    {
        ASSERT_TRUE(Quorvel::Platform::RunAndWait(probe, {argumentZero, out}).Succeeded());
        EXPECT_EQ(Quorvel::Testing::ReadFile(out), boost::filesystem::canonical(probe).string())
            << argumentZero;
    }
}

TEST(ResourcesSingleton, RecordsProgramDataAndProductNameButNoResourcesFolder)
{
    Testing::LogCapture capture;
    Resources::DestroyInstance();
    Resources* resources = Resources::Instance();
    EXPECT_EQ(resources->ProgramDataPath(), "/var/lib");
    EXPECT_EQ(resources->ProductName(), "common_tests");
    EXPECT_TRUE(capture.Contains("[CONF] ProgramData Path : /var/lib"));
    EXPECT_TRUE(capture.Contains("[CONF] productname:common_tests"));

    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(resources->GetResourcesFolder(), "");
    EXPECT_EQ(capture.Count("Resources Folder not yet defined"), 2u);
    Resources::DestroyInstance();
}

TEST(CommonException, CarriesItsSourceLocation)
{
    const CException error("Scanner definition file: Unknown macro m", "/src/Scanner", 180);
    EXPECT_STREQ(error.what(), "Scanner definition file: Unknown macro m(/src/Scanner::Line 180)");
}

namespace
{
std::atomic<int> constructed{0};
class Counted : public CSingleton<Counted>
{
    friend class CSingleton<Counted>;
    Counted() { ++constructed; }
};
} // namespace

TEST(Singleton, ConcurrentFirstUseCreatesOneInstance)
{
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Counted::Instance(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(constructed.load(), 1);
    for (Counted* instance : seen)
        EXPECT_EQ(instance, seen[0]);

    Counted::DestroyInstance();
    EXPECT_FALSE(Counted::HasInstance());
    Counted::DestroyInstance(); // a second destroy is harmless
    EXPECT_NE(Counted::Instance(), nullptr);
    EXPECT_EQ(constructed.load(), 2);
    Counted::DestroyInstance();
}
