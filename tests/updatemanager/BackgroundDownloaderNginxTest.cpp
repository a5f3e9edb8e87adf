#include "updatemanager/src/BackgroundDownloader.h"

#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace Quorvel::UpdateManager;
using namespace Quorvel::Testing;

namespace
{
class BackgroundDownloaderAgainstNginx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Nginx::Available())
            GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
        // Relative to nginx's prefix folder: the status and "Range" of each request.
        Nginx::Options options;
        options.httpDirectives = "log_format ranges '$status $http_range';\n"
                                 "access_log ranges.log ranges;";
        nginx = std::make_unique<Nginx>(options);
        WriteFile(nginx->WwwRoot() + "/setup.exe", content);
    }

    DownloadState Download(int64_t downloadedSize)
    {
        Poco::MD5Engine md5;
        md5.update(content.data(), content.size());
        DownloadRequest request;
        request.url = nginx->Url("/setup.exe");
        request.path = path;
        request.checksum = Poco::DigestEngine::digestToHex(md5.digest());
        request.expectedSize = static_cast<int64_t>(content.size());
        request.downloadedSize = downloadedSize;
        downloader.Start(request);
        for (int i = 0; i < 30000; ++i)
        {
            const DownloadState state = downloader.State();
            if (state != DownloadState::Idle && state != DownloadState::Running)
                return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return downloader.State();
    }

    std::string RangesLog() const { return ReadFile(nginx->Folder() / "ranges.log"); }

    const std::string content = PatternBytes(300000, 11);
    TempDir dir;
    const std::string path = dir / "setup.exe";
    std::unique_ptr<Nginx> nginx;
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
