// Confirm-file checks that need POSIX file-system objects: a symbolic link
// that loops makes a path whose existence cannot be checked.

#include "tests/updatemanager/support/ConfirmFileFixture.h"

#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

namespace fs = boost::filesystem;

TEST_F(ConfirmFile, AnInstallerPathThatCannotBeCheckedCountsAsNoFile)
{
    fs::create_symlink(installer.installerPath, installer.installerPath); // a loop
    LogCapture log;
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::UpdateNeeded);
    EXPECT_TRUE(log.Contains("Failed to check file existence. ("));
}

TEST_F(ConfirmFile, AConfirmPathThatCannotBeCheckedCountsAsNoConfirmFile)
{
    WriteFile(InstallerFile(), "123");
    fs::create_symlink(ConfirmFileName(), ConfirmFileName());
    LogCapture log;
    Refresh();
    EXPECT_EQ(installer.status, ProductStatus::DownloadPaused);
    EXPECT_EQ(installer.downloadedSize, 3);
    EXPECT_TRUE(log.Contains("Failed to check file existence. ("));
    EXPECT_TRUE(fs::is_symlink(ConfirmFileName())); // counted absent, so not removed
}
} // namespace
} // namespace Quorvel::Testing
