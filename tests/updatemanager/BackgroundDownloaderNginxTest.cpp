#include "updatemanager/src/BackgroundDownloader.h"

#include "tests/support/Md5.h"
#include "tests/support/NginxTest.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// Relative to nginx's prefix folder: the status, "Range" and "If-Range" of each
// request (nginx writes a quote in a logged value as \x22).
Nginx::Options RangesLogOptions()
{
    Nginx::Options options;
    options.httpDirectives = "log_format ranges '$status $http_range $http_if_range';\n"
                             "access_log ranges.log ranges;";
    return options;
}

class BackgroundDownloaderAgainstNginx : public NginxTest
{
protected:
    BackgroundDownloaderAgainstNginx() : NginxTest(RangesLogOptions()) {}

    void SetUpServed() override { WriteFile(nginx->WwwRoot() + "/setup.exe", content); }

    DownloadState Download(int64_t downloadedSize)
    {
        DownloadRequest request;
        request.url = nginx->Url("/setup.exe");
        request.path = path;
        request.checksum = checksum;
        request.expectedSize = static_cast<int64_t>(content.size());
        request.downloadedSize = downloadedSize;
        downloader.Start(request);
        WaitUntil([&] { return HasDownloadEnded(downloader.State()); });
        return downloader.State();
    }

    std::string RangesLog() const { return ReadFile(nginx->Folder() / "ranges.log"); }

    const std::string content = PatternBytes(300000, 11);
    std::string checksum = Md5Of(content);
    TempDir dir;
    const std::string path = dir / "setup.exe";
    BackgroundDownloader downloader;
};

TEST_F(BackgroundDownloaderAgainstNginx, DownloadsAndResumesAPartialFile)
{
    ASSERT_EQ(Download(0), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);

    // The side file of the first download holds nginx's ETag.
    boost::filesystem::resize_file(path, 150000);
    ASSERT_EQ(Download(150000), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_NE(RangesLog().find("200 - -\n206 bytes=117232- \\x22"), std::string::npos) << RangesLog();
}

TEST_F(BackgroundDownloaderAgainstNginx, AFileAlreadyWholeIsFetchedAgainOnlyForItsLastBytes)
{
    ASSERT_EQ(Download(0), DownloadState::Finished);
    ASSERT_EQ(Download(300000), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(downloader.Progress(), 1.0);
    EXPECT_NE(RangesLog().find("206 bytes=267232- \\x22"), std::string::npos) << RangesLog();
}

// Only the validator can tell: the release gives no checksum, and the size stays.
TEST_F(BackgroundDownloaderAgainstNginx, AFileChangedOnTheServerComesBackWholeAndReplacesThePartial)
{
    checksum = "";
    ASSERT_EQ(Download(0), DownloadState::Finished);
    boost::filesystem::resize_file(path, 150000);
    // Same size, new bytes and a new modification time: a new ETag.
    const std::string changed = PatternBytes(content.size(), 12);
    WriteFile(nginx->WwwRoot() + "/setup.exe", changed);
    boost::filesystem::last_write_time(nginx->WwwRoot() + "/setup.exe",
                                       boost::filesystem::last_write_time(path) + 100);
    ASSERT_EQ(Download(150000), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), changed);
    EXPECT_NE(RangesLog().find("200 bytes=117232- \\x22"), std::string::npos) << RangesLog();
}
} // namespace
} // namespace Quorvel::Testing
