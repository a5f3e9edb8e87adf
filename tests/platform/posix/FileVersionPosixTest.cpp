#include "platform/FileVersion.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace Quorvel::Testing
{
namespace
{
// The reader opens only regular files: an ELF program, a FIFO (which must
// not block the open) and a device have no version.
TEST(FileVersionReading, EntriesThatAreNotRegularPeFilesHaveNoVersion)
{
    TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {std::string("/proc/self/exe"), folder / "pipe", std::string("/dev/zero")})
    {
        SCOPED_TRACE(path);
        Platform::FixedFileInfo info;
        info.fileVersionMS = 123;
        EXPECT_FALSE(Platform::ReadFixedFileInfo(path, info));
        EXPECT_EQ(info.fileVersionMS, 123u);
    }
}
} // namespace
} // namespace Quorvel::Testing
