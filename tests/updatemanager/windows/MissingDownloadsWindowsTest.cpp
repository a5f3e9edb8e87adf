#include "tests/updatemanager/support/EngineHarness.h"

#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
class MissingDownloads : public EngineTest
{
};

// Windows names no Downloads folder that is missing. Downloads then go to
// the working folder, and a warning says so.
TEST_F(MissingDownloads, SendDownloadsToTheWorkingFolderWithAWarning)
{
    boost::filesystem::remove_all(downloads);
    LogCapture log;
    Quorvel::UpdateManager::UpdateManager manager("", "127.0.0.1:9");
    EXPECT_EQ(manager.DownloadPathFor("ABC", "http://host/files/setup.exe"),
              boost::filesystem::path("Quorvel Updater") / "ABC" / "setup.exe");
    EXPECT_EQ(log.Count("The Downloads folder is unknown: downloads go to the working folder"), 1u);
}
} // namespace
} // namespace Quorvel::Testing
