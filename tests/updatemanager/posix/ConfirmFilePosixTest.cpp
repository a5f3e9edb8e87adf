#include "tests/updatemanager/support/ConfirmFileFixture.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

// The shared fixture under a name of its own: these cases hold on POSIX only.
using ConfirmFileOnPosix = ConfirmFile;

TEST_F(ConfirmFileOnPosix, ConfirmFileThatCannotBeOpenedIsLoggedRemovedAndCountsAsPartial)
{
    WriteFile(InstallerFile(), "123");
    // A socket is a file-system entry that no one can open for reading.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, ConfirmFileName()));
    LogCapture log;
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::DownloadPaused);
    EXPECT_EQ(installer.downloadedSize, 3);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Error reading confirm file " + ConfirmFileName() + "(" +
                                    ConfirmFileName() + ": cannot open file)");
    EXPECT_FALSE(fs::exists(fs::symlink_status(ConfirmFileName())));
}

// A file size limit stands in for a full disk.
TEST_F(ConfirmFileOnPosix, AConfirmFileWhoseContentCannotBeStoredKeepsTheOldOneAndIsReportedAsFailure)
{
    WriteFile(InstallerFile(), "abc");
    WriteFile(ConfirmFileName(), "{\"size\": \"3\"}");
    LogCapture log;
    {
        const FileSizeLimit limit(8);
        EXPECT_FALSE(installer.RecordDownload("", ""));
    }
    EXPECT_TRUE(log.Contains("Failed to write confirm file " + ConfirmFileName() + ": "));
    EXPECT_TRUE(log.Contains("File too large"));
    EXPECT_EQ(ReadFile(ConfirmFileName()), "{\"size\": \"3\"}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST_F(ConfirmFileOnPosix, ALinkInPlaceOfTheConfirmFileIsReplacedNotWrittenThrough)
{
    WriteFile(InstallerFile(), "abc");
    const std::string elsewhere = (dir.Path() / "elsewhere").string();
    WriteFile(elsewhere, "not to be touched");
    fs::create_symlink(elsewhere, ConfirmFileName());
    ASSERT_TRUE(installer.RecordDownload("", ""));
    EXPECT_EQ(fs::symlink_status(ConfirmFileName()).type(), fs::regular_file);
    EXPECT_EQ(ReadFile(elsewhere), "not to be touched");
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::InstallerAvailable);
}
} // namespace
} // namespace Quorvel::Testing
