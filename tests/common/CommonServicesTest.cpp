#include "common/CException.h"
#include "common/CSingleton.h"
#include "common/Paths.h"
#include "common/Resources.h"
#include "tests/support/LogCapture.h"
#include "platform/ModulePath.h"
#include "platform/PathSeparators.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
// A path text with each '/' of `text` made the platform's separator.
std::string Sep(std::string text)
{
    for (char& c : text)
        if (c == '/')
            c = Platform::PreferredPathSeparator();
    return text;
}

TEST(PathTexts, TrimTrailingSeparators)
{
    EXPECT_EQ(TrimTrailingSeparators(Sep("/opt/foo///")), Sep("/opt/foo"));
    // A path of separators alone becomes empty, so the root does not survive trimming.
    EXPECT_EQ(TrimTrailingSeparators(Sep("///")), "");
    EXPECT_EQ(TrimTrailingSeparators(""), "");
}

TEST(PathTexts, ParentDirectoryAndFileName)
{
    // Trailing separators are dropped before the last name is cut: "/a/b/" counts as "/a/b" and
    // gives "/a". FileNameOf does not trim, which is why "/a/" has an empty name below.
    EXPECT_EQ(ParentDirectory(Sep("/a/b/")), Sep("/a"));
    EXPECT_EQ(ParentDirectory(Sep("/a/b/c.txt")), Sep("/a/b"));
    EXPECT_EQ(ParentDirectory("name"), "");
    EXPECT_EQ(FileNameOf(Sep("/a/b/c.txt")), "c.txt");
    EXPECT_EQ(FileNameOf("c.txt"), "c.txt");
    EXPECT_EQ(FileNameOf(Sep("/a/")), "");
}

TEST(PathTexts, StripExtension)
{
    // The dot belongs to a folder, so nothing is cut; in a file name only the part from the last
    // dot goes.
    EXPECT_EQ(StripExtension(Sep("/a.b/file")), Sep("/a.b/file"));
    EXPECT_EQ(StripExtension("setup.exe"), "setup");
    EXPECT_EQ(StripExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(StripExtension("plain"), "plain");
}

TEST(PathTexts, QuotedPathEscapesQuotesAndAmpersands)
{
    EXPECT_EQ(QuotedPath("/tmp/a b"), "\"/tmp/a b\"");
    // Each inner quote and ampersand gets an ampersand in front, then the whole is wrapped in
    // quotes: R&D becomes R&&D.
    EXPECT_EQ(QuotedPath("/tmp/\"R&D\""), "\"/tmp/&\"R&&D&\"\"");
}

TEST(ModuleFile, AFailedLookupGivesNoPathAndNamesTheSystemsErrorCode)
{
    Platform::SetModuleFileFailure(5);
    testing::internal::CaptureStderr();
    const std::string path = GetDyLibFullPath();
    const std::string printed = testing::internal::GetCapturedStderr();
    Platform::SetModuleFileFailure(0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(printed, "GetModuleFileNameA returned 5\n");
}

TEST(ModuleFile, GetDyLibFullPathNamesThisProgram)
{
    const std::string path = GetDyLibFullPath();
    ASSERT_FALSE(path.empty());
    // Compares the files rather than the texts, so another spelling of the same path passes.
    EXPECT_TRUE(boost::filesystem::equivalent(path, boost::dll::program_location())) << path;
}

// The loader reports argv[0] as the main executable's file name; a program
// started with another absolute argv[0] must still find its own file.
TEST(ModuleFile, GetDyLibFullPathIgnoresAFalseArgumentZero)
{
    TempDir dir;
    // Beside this program, with its extension (none, or .exe).
    const boost::filesystem::path self = boost::dll::program_location();
    const std::string probe =
        (self.parent_path() / ("module_path_probe" + self.extension().string())).string();
    const std::string out = dir / "path.txt";
    for (const std::string& argumentZero : {probe, std::string("/usr/bin/env"), dir / "nothing"})
    {
        ASSERT_TRUE(Quorvel::Platform::RunAndWait(probe, {argumentZero, out}).Succeeded());
        const std::string found = ReadFile(out);
        EXPECT_TRUE(boost::filesystem::equivalent(found, probe)) << argumentZero << ": " << found;
    }
}

TEST(ResourcesSingleton, RecordsProgramDataAndProductNameButNoResourcesFolder)
{
    Testing::LogCapture capture;
    // The paths are logged when the instance is created, so an instance from an earlier test would
    // leave the capture without those lines.
    Resources::DestroyInstance();
    Resources* resources = Resources::Instance();
    std::string programData;
    ASSERT_TRUE(GetKnownFolderPath(KnownFolder::ProgramData, programData));
    EXPECT_EQ(resources->ProgramDataPath(), programData);
    EXPECT_EQ(resources->ProductName(), "common_tests");
    EXPECT_TRUE(capture.Contains("[CONF] ProgramData Path : " + programData));
    EXPECT_TRUE(capture.Contains("[CONF] productname:common_tests"));

    // Two calls must give two messages: the missing folder is reported per call, not once.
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

std::atomic<int> constructed{0};
class Counted : public CSingleton<Counted>
{
    // The constructor is private, so the base needs friendship to create the object.
    friend class CSingleton<Counted>;
    Counted() { ++constructed; }
};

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
} // namespace
} // namespace Quorvel::Testing
