#include "updatemanager/src/BackgroundDownloader.h"

#include "tests/support/Md5.h"
#include "tests/support/NginxTest.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

using namespace Quorvel::UpdateManager;
using namespace Quorvel::Testing;

namespace
{
// Relative to nginx's prefix folder: the status and "Range" of each request.
Nginx::Options RangesLogOptions()
{
    Nginx::Options options;
    options.httpDirectives = "log_format ranges '$status $http_range';\n"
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
        request.checksum = Md5Of(content);
        request.expectedSize = static_cast<int64_t>(content.size());
        request.downloadedSize = downloadedSize;
        downloader.Start(request);
        WaitUntil([&] {
            const DownloadState state = downloader.State();
            return state != DownloadState::Idle && state != DownloadState::Running;
        });
        return downloader.State();
    }

    std::string RangesLog() const { return ReadFile(nginx->Folder() / "ranges.log"); }

    const std::string content = PatternBytes(300000, 11);
    TempDir dir;
    const std::string path = dir / "setup.exe";
    BackgroundDownloader downloader;
};
} // namespace

TEST_F(BackgroundDownloaderAgainstNginx, DownloadsAndResumesAPartialFile)
{
    ASSERT_EQ(Download(0), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);

    WriteFile(path, content.substr(0, 150000));
    ASSERT_EQ(Download(150000), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_NE(RangesLog().find("200 -\n206 bytes=117232-\n"), std::string::npos) << RangesLog();
}

TEST_F(BackgroundDownloaderAgainstNginx, AFileAlreadyWholeIsFetchedAgainOnlyForItsLastBytes)
{
    WriteFile(path, content);
    ASSERT_EQ(Download(300000), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(downloader.Progress(), 1.0);
    EXPECT_NE(RangesLog().find("206 bytes=267232-\n"), std::string::npos) << RangesLog();
}
