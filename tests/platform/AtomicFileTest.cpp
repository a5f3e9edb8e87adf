// The one whole-or-nothing writer: the target holds the old content or the
// new, and no temporary file outlives the writer, whatever step fails.
#include "platform/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;
using Platform::AtomicFile;
using Platform::WriteFileAtomically;

// The names in `folder`, sorted: what a reader of the folder would see.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicFileTest : public ::testing::Test
{
protected:
    TempDir dir;
    const fs::path target = dir.Path() / "record.json";
};

TEST_F(AtomicFileTest, ANewFileAppearsWholeUnderItsNameOnlyAtCommit)
{
    AtomicFile file(target);
    std::string error;
    ASSERT_TRUE(file.Open(error)) << error;
    file.Stream() << "new content";
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(ReadFile(target.string()), "new content");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"record.json"});
}

TEST_F(AtomicFileTest, ALongerOldFileIsReplacedWithoutATail)
{
    WriteFile(target.string(), "an older and much longer content that must not leave a tail");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "short", error)) << error;
    EXPECT_EQ(ReadFile(target.string()), "short");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"record.json"});
}

TEST_F(AtomicFileTest, AWriterDroppedBeforeCommitKeepsTheOldFileAndLeavesNoTemporary)
{
    WriteFile(target.string(), "old");
    {
        AtomicFile file(target);
        std::string error;
        ASSERT_TRUE(file.Open(error)) << error;
        file.Stream() << "half of the new";
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(ReadFile(target.string()), "old");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"record.json"});
}

TEST_F(AtomicFileTest, ARenameThatFailsKeepsWhatStoodThereAndLeavesNoTemporary)
{
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directory(target);
    WriteFile((target / "inside").string(), "kept");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(target, "new", error));
    EXPECT_EQ(error.rfind("cannot rename ", 0), 0u) << error;
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(ReadFile((target / "inside").string()), "kept");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"record.json"});
}

TEST_F(AtomicFileTest, AMissingFolderIsReportedWithTheSystemsReasonAndCreatesNothing)
{
    const fs::path missing = dir.Path() / "missing" / "record.json";
    AtomicFile file(missing);
    std::string error;
    EXPECT_FALSE(file.Open(error));
    EXPECT_EQ(error.rfind("cannot create " + (dir.Path() / "missing").string(), 0), 0u) << error;
    EXPECT_NE(error.find(": "), std::string::npos) << error;
    EXPECT_TRUE(file.TemporaryPath().empty());
    EXPECT_FALSE(file.Commit(error));
    EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST_F(AtomicFileTest, TheTemporaryFileIsHiddenBesideTheTarget)
{
    AtomicFile file(target);
    std::string error;
    ASSERT_TRUE(file.Open(error)) << error;
    EXPECT_EQ(file.TemporaryPath().parent_path(), dir.Path());
    EXPECT_EQ(file.TemporaryPath().filename().string().rfind(".record.json.tmp-", 0), 0u);
}
} // namespace
} // namespace Quorvel::Testing
