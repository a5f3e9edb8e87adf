#include "tests/updatemanager/support/ConfirmFileFixture.h"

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
} // namespace
} // namespace Quorvel::Testing
