#include "updatemanager/src/DownloadVerification.h"

#include "tests/support/Md5.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

// Every byte value, CR, LF and ^Z included, so that any text-mode
// translation would show.
std::string Bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

TEST(ComputeFileMd5, MatchesKnownDigests)
{
    TempDir dir;
    const struct
    {
        std::string content;
        std::string md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases)
    {
        WriteFile(dir / "file", c.content);
        EXPECT_EQ(ComputeFileMd5(dir / "file"), c.md5) << c.content;
    }
}

TEST(ComputeFileMd5, DigestsEveryByteAroundTheChunkBoundaries)
{
    TempDir dir;
    for (size_t size : {size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(3 * 8192 + 17),
                        size_t(1024 * 1024 + 5)})
    {
        const std::string bytes = Bytes(size);
        WriteFile(dir / "file", bytes);
        EXPECT_EQ(ComputeFileMd5(dir / "file"), Md5Of(bytes)) << size;
    }
}

TEST(ComputeFileMd5, IsEmptyForAMissingFileAndTheEmptyDigestForAnUnreadableOne)
{
    TempDir dir;
    EXPECT_EQ(ComputeFileMd5(dir / "missing"), "");
    fs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_EQ(ComputeFileMd5(dir / "dangling"), "");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(ComputeFileMd5(dir / "folder"), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(FileSizeOrZero, GivesTheSizeOfAFileAndZeroForAnythingElse)
{
    TempDir dir;
    WriteFile(dir / "file", Bytes(100000));
    EXPECT_EQ(FileSizeOrZero(dir / "file"), 100000);
    WriteFile(dir / "empty", "");
    EXPECT_EQ(FileSizeOrZero(dir / "empty"), 0);
    EXPECT_EQ(FileSizeOrZero(dir / "missing"), 0);
    fs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_EQ(FileSizeOrZero(dir / "dangling"), 0);
    fs::create_directory(dir / "folder");
    EXPECT_EQ(FileSizeOrZero(dir / "folder"), 0);
}
} // namespace
} // namespace Quorvel::Testing
