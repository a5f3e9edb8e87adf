#include "updatemanager/src/DownloadFileBuffer.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <ostream>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

TEST(DownloadFileBuffer, WritesAtTheOffsetAndKeepsTheBytesBeforeIt)
{
    TempDir dir;
    const std::string path = dir / "file";
    WriteFile(path, std::string(1000, 'k') + std::string(500, 'x'));
    // Odd chunk sizes, several times the buffer, so that pending bytes span
    // every flush boundary.
    const std::string data = PatternBytes(3 * DownloadFileBuffer::Capacity + 12345, 3);

    DownloadFileBuffer buffer;
    ASSERT_TRUE(buffer.Open(path, 1000, false));
    std::ostream out(&buffer);
    for (size_t done = 0; done < data.size(); done += 4093)
    {
        const size_t count = std::min<size_t>(4093, data.size() - done);
        out.write(data.data() + done, static_cast<std::streamsize>(count));
        ASSERT_EQ(static_cast<int64_t>(out.tellp()), static_cast<int64_t>(1000 + done + count));
    }
    ASSERT_TRUE(buffer.Close());
    EXPECT_EQ(ReadFile(path), std::string(1000, 'k') + data);
}

TEST(DownloadFileBuffer, TruncatesOnlyWhenAsked)
{
    TempDir dir;
    const std::string path = dir / "file";
    WriteFile(path, "0123456789");
    DownloadFileBuffer buffer;
    std::ostream out(&buffer);

    ASSERT_TRUE(buffer.Open(path, 0, false));
    out << "ab";
    ASSERT_TRUE(buffer.Close());
    EXPECT_EQ(ReadFile(path), "ab23456789");

    ASSERT_TRUE(buffer.Open(path, 0, true));
    out << "cd";
    ASSERT_TRUE(buffer.Close());
    EXPECT_EQ(ReadFile(path), "cd");
}

TEST(DownloadFileBuffer, AFileThatCannotBeOpenedTakesNoWrites)
{
    TempDir dir;
    DownloadFileBuffer buffer;
    EXPECT_FALSE(buffer.Open(dir / "missing", 0, false));
    EXPECT_FALSE(boost::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(buffer.Open(dir / "no-folder/file", 0, true));
    std::ostream out(&buffer);
    out << "lost";
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(static_cast<int64_t>(out.tellp()), -1);
}
// The download's file is the updater's own: a link planted at its name, to a
// file or to nothing, is neither written through nor followed to create a file.
TEST(DownloadFileBuffer, ALinkAtTheFilesNameIsNotFollowed)
{
    TempDir dir;
    const std::string victim = dir / "victim.txt";
    WriteFile(victim, "keep");
    const std::string path = dir / "setup.exe";
    boost::system::error_code error;
    boost::filesystem::create_symlink(victim, path, error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    boost::filesystem::create_symlink(dir / "nothing.txt", dir / "dangling.exe");

    DownloadFileBuffer buffer;
    std::ostream out(&buffer);
    const bool opened[] = {buffer.Open(path, 0, false), buffer.Open(path, 0, true),
                           buffer.OpenCutAt(path, 2), buffer.OpenCutAt(dir / "dangling.exe", 0)};
    out << "lost";
    buffer.Close();
#ifdef _WIN32
    // The Windows build runs under wine, whose links are host links that its
    // reparse-point open does not see: it opens or makes a file of its own
    // there, which writes through nothing either.
    (void)opened;
#else
    for (const bool open : opened)
        EXPECT_FALSE(open);
    EXPECT_FALSE(buffer.Error().empty());
#endif
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(boost::filesystem::exists(dir / "nothing.txt"));
}

TEST(DownloadFileBuffer, OpenCutAtCreatesTheFileOrKeepsExactlyTheBytesBeforeTheOffset)
{
    TempDir dir;
    const std::string path = dir / "file";
    DownloadFileBuffer buffer;
    std::ostream out(&buffer);

    ASSERT_TRUE(buffer.OpenCutAt(path, 0));
    out << "0123456789";
    ASSERT_TRUE(buffer.Close());
    ASSERT_TRUE(buffer.OpenCutAt(path, 4));
    out << "ab";
    ASSERT_TRUE(buffer.Close());
    EXPECT_EQ(ReadFile(path), "0123ab");
}
} // namespace
} // namespace Quorvel::Testing
