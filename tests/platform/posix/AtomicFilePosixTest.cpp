// Whole-or-nothing writes where POSIX lets a test make the write itself fail
// (a file size limit stands in for a full disk) or put a link in the way.
#include "platform/AtomicFile.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
namespace fs = boost::filesystem;
using Platform::WriteFileAtomically;

size_t EntriesIn(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFilePosix, AWriteThatFailsKeepsTheOldFileAndReportsTheSystemsReason)
{
    TempDir dir;
    const fs::path target = dir.Path() / "record.json";
    WriteFile(target.string(), "old");
    std::string error;
    {
        const FileSizeLimit limit(16);
        EXPECT_FALSE(WriteFileAtomically(target, std::string(4096, 'x'), error));
    }
    EXPECT_EQ(error.rfind("cannot write " + dir.Path().string() + "/.record.json.tmp-", 0), 0u) << error;
    EXPECT_NE(error.find(": File too large"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(target.string()), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFilePosix, ALinkInTheTargetsPlaceIsReplacedNotWrittenThrough)
{
    TempDir dir;
    const fs::path elsewhere = dir.Path() / "elsewhere";
    const fs::path target = dir.Path() / "record.json";
    WriteFile(elsewhere.string(), "not to be touched");
    fs::create_symlink(elsewhere, target);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "new", error)) << error;
    EXPECT_EQ(fs::symlink_status(target).type(), fs::regular_file);
    EXPECT_EQ(ReadFile(target.string()), "new");
    EXPECT_EQ(ReadFile(elsewhere.string()), "not to be touched");
}
} // namespace
} // namespace Quorvel::Testing
