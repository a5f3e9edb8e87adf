#include "updatemanager/src/BackgroundDownloader.h"
#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/src/PartialRecord.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Md5.h"
#include "tests/support/OpenFiles.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

#include "common/Paths.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;
using namespace std::chrono_literals;

namespace fs = boost::filesystem;

const size_t FileSize = 200000;

// Polls as the engine does; gives up after a bound far above any test's need.
DownloadState WaitForEnd(const BackgroundDownloader& downloader)
{
    WaitUntil([&] { return HasDownloadEnded(downloader.State()); });
    return downloader.State();
}

class BackgroundDownloaderTest : public ::testing::Test
{
protected:
    DownloadRequest Request(const std::string& route, const std::string& checksum = "",
                            int64_t expectedSize = FileSize, int64_t downloadedSize = 0) const
    {
        DownloadRequest request;
        request.url = server.Url(route);
        request.path = path;
        request.checksum = checksum;
        request.expectedSize = expectedSize;
        request.downloadedSize = downloadedSize;
        return request;
    }

    // A partial file as an earlier download of `request` leaves it: the
    // bytes and the side file that records what they were fetched for.
    void WritePartial(const std::string& bytes, const DownloadRequest& request,
                      const std::string& validator = "")
    {
        WriteFile(path, bytes);
        PartialRecord record{request.url, request.expectedSize, request.checksum, validator};
        ASSERT_EQ(WritePartialRecord(path, record), "");
    }

    DownloadState Download(const DownloadRequest& request)
    {
        downloader.Start(request);
        return WaitForEnd(downloader);
    }

    TempDir dir;
    const std::string path = dir / "setup.exe";
    const std::string content = PatternBytes(FileSize, 7);
    const std::string md5 = Md5Of(content);
    TestServer server;
    BackgroundDownloader downloader;
};

TEST_F(BackgroundDownloaderTest, AFreshDownloadIsWrittenVerifiedAndFinished)
{
    server.ServeFile("/files/setup.exe", content);
    LogCapture log;
    ASSERT_EQ(Download(Request("/files/setup.exe", md5)), DownloadState::Finished);

    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(downloader.Checksum(), md5);
    EXPECT_EQ(downloader.Extension(), ".exe");
    EXPECT_EQ(downloader.Progress(), 1.0);
    EXPECT_FALSE(server.LastRequest().HasField("Range"));
    EXPECT_EQ(log.Count("HttpDownload Start " + server.Url("/files/setup.exe") + " -> " +
                        Quorvel::QuotedPath(path) + " (expected size: 200000, checksum: " + md5),
              1u);
    EXPECT_EQ(log.Count("Download complete (" + Quorvel::QuotedPath(path) + ")"), 1u);
    EXPECT_EQ(log.Count("Checksum : '" + md5 + "'. Expected: '" + md5 + "'"), 1u);
}

TEST_F(BackgroundDownloaderTest, AResumedDownloadAsksForTheRestAndLeavesTheFirstBytesAlone)
{
    server.ServeFile("/files/setup.exe", content);
    // Bytes the server never sends: they can only survive untouched.
    const std::string kept(67232, 'K');
    const DownloadRequest request = Request("/files/setup.exe", "", FileSize, 100000);
    WritePartial(kept + std::string(100000 - kept.size(), 'x'), request);

    LogCapture log;
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=67232-");
    const std::string onDisk = ReadFile(path);
    ASSERT_EQ(onDisk.size(), FileSize);
    EXPECT_EQ(onDisk.substr(0, kept.size()), kept);
    EXPECT_EQ(onDisk.substr(kept.size()), content.substr(kept.size()));
    EXPECT_EQ(log.Count("No expected checksum for " + path + ". Can't verify download."), 1u);
}

TEST_F(BackgroundDownloaderTest, AResumedPartOfTheRealFileVerifies)
{
    server.ServeFile("/files/setup.exe", content);
    const DownloadRequest request = Request("/files/setup.exe", md5, FileSize, 150000);
    WritePartial(content.substr(0, 150000), request);
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=117232-");
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, APartialFileWithinTheMarginIsFetchedAgainFromTheStart)
{
    server.ServeFile("/files/setup.exe", content);
    WriteFile(path, std::string(20000, 'x'));
    ASSERT_EQ(Download(Request("/files/setup.exe", md5, FileSize, 20000)), DownloadState::Finished);
    EXPECT_FALSE(server.LastRequest().HasField("Range"));
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, TheSizeOnDiskWinsOverTheRecordedSize)
{
    server.ServeFile("/files/setup.exe", content);
    const DownloadRequest request = Request("/files/setup.exe", md5, FileSize, 55555);
    WritePartial(content.substr(0, 100000), request);
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=67232-");
    EXPECT_EQ(ReadFile(path), content);

    // A recorded size for a file that is gone: a fresh download.
    fs::remove(path);
    ASSERT_EQ(Download(Request("/files/setup.exe", md5, FileSize, 100000)),
              DownloadState::Finished);
    EXPECT_FALSE(server.LastRequest().HasField("Range"));
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, AnEntryWhoseSizeCannotBeReadIsReplacedByAFreshDownload)
{
    server.ServeFile("/files/setup.exe", content);
    fs::create_directory(path);
    LogCapture log;
    ASSERT_EQ(Download(Request("/files/setup.exe", md5, FileSize, 70000)), DownloadState::Finished);
    EXPECT_EQ(log.Count("Error while reading file size for" + path + " : "), 1u);
    EXPECT_FALSE(server.LastRequest().HasField("Range"));
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, AWholeBodyForAResumedRequestReplacesTheFile)
{
    server.ServeFile("/files/setup.exe", content, FileOptions{false, ""});
    const DownloadRequest request = Request("/files/setup.exe", md5, FileSize, 100000);
    WritePartial(std::string(100000, 'x'), request);
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=67232-");
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, APartialFileThatCannotBeTrustedIsFetchedFromTheStart)
{
    server.ServeFile("/files/setup.exe", content);
    const DownloadRequest request = Request("/files/setup.exe", md5, FileSize, 100000);
    DownloadRequest otherRelease = request;
    otherRelease.checksum = Md5Of("an older release");
    const struct
    {
        const char* name;
        size_t partial;
        const DownloadRequest* recordedFor; // no side file when null
        const char* reason;
    } cases[] = {
        {"no side file", 100000, nullptr, "nothing records what it was fetched for"},
        {"another release", 100000, &otherRelease, "it was fetched for another release"},
        {"longer than the release", FileSize + 50000, &request, "it is longer than the release"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemovePartialRecord(path);
        if (c.recordedFor != nullptr)
            WritePartial(std::string(c.partial, 'x'), *c.recordedFor);
        else
            WriteFile(path, std::string(c.partial, 'x'));
        DownloadRequest resumed = request;
        resumed.downloadedSize = static_cast<int64_t>(c.partial);
        LogCapture log;
        ASSERT_EQ(Download(resumed), DownloadState::Finished);
        EXPECT_FALSE(server.LastRequest().HasField("Range"));
        EXPECT_EQ(ReadFile(path), content);
        EXPECT_EQ(log.Count(c.reason), 1u);
    }
}

TEST_F(BackgroundDownloaderTest, StopEndsTheTransferWithinAChunkAndAResumeCompletesIt)
{
    server.ServeBody("/slow/setup.exe", ScriptedBody().Trickle(content, 8192, 20ms));
    downloader.Start(Request("/slow/setup.exe", md5));
    ASSERT_TRUE(WaitUntil([&] { return FileSizeOrZero(path) >= 5 * 8192; }));
    const int64_t sizeAtStop = FileSizeOrZero(path);
    downloader.Stop();

    EXPECT_EQ(downloader.State(), DownloadState::Stopped);
    const int64_t sizeAfterStop = FileSizeOrZero(path);
    EXPECT_LE(sizeAfterStop, sizeAtStop + 2 * 8192);
    EXPECT_LT(sizeAfterStop, static_cast<int64_t>(FileSize));
    EXPECT_EQ(ReadFile(path), content.substr(0, sizeAfterStop));

    server.ServeFile("/slow/setup.exe", content);
    ASSERT_EQ(Download(Request("/slow/setup.exe", md5, FileSize, sizeAfterStop)),
              DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, StopDoesNotWaitForADrippingErrorBody)
{
    // Fifteen bytes, one every 100 ms: well inside the time an error body
    // may take, so only the stop check can end it early.
    server.ServeBody(
        "/drip/setup.exe",
        ScriptedBody(404, BodyFraming::Chunked).Trickle(PatternBytes(15, 7), 1, 100ms));
    downloader.Start(Request("/drip/setup.exe", md5));
    ASSERT_TRUE(WaitUntil([&] { return server.SentBytes("/drip/setup.exe") > 0; }));

    downloader.Stop();

    EXPECT_LT(server.SentBytes("/drip/setup.exe"), 15u) << "Stop waited for the whole body";
}

TEST_F(BackgroundDownloaderTest, StopOnADownloaderThatNeverStartedReturnsAtOnce)
{
    downloader.Stop();
    EXPECT_EQ(downloader.State(), DownloadState::Idle);
    EXPECT_EQ(downloader.Progress(), 0.0);
}

TEST_F(BackgroundDownloaderTest, DestroyingARunningDownloaderStopsItsWorker)
{
    server.ServeBody("/slow/setup.exe", ScriptedBody().Trickle(content, 8192, 20ms));
    auto running = std::make_unique<BackgroundDownloader>();
    running->Start(Request("/slow/setup.exe", md5));
    ASSERT_TRUE(WaitUntil([&] { return FileSizeOrZero(path) > 0; }));
    running.reset();
    EXPECT_LT(FileSizeOrZero(path), static_cast<int64_t>(FileSize));
}

TEST_F(BackgroundDownloaderTest, ADroppedConnectionIsInterruptedAndResumesLater)
{
    for (size_t sent : {size_t(10000), size_t(120000)})
    {
        SCOPED_TRACE(sent);
        fs::remove(path);
        server.ServeBody("/cut/setup.exe", CutBody(content, sent));
        ASSERT_EQ(Download(Request("/cut/setup.exe", md5)), DownloadState::Interrupted);
        EXPECT_EQ(ReadFile(path), content.substr(0, sent));
    }

    server.ServeFile("/cut/setup.exe", content);
    ASSERT_EQ(Download(Request("/cut/setup.exe", md5, FileSize, 120000)),
              DownloadState::Finished);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=87232-");
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, ARefusedRequestFailsUnlessMoreThanTheMarginIsKept)
{
    const struct
    {
        size_t partial;
        const char* range;
        DownloadState state;
    } cases[] = {
        {0, "", DownloadState::Failed},
        {60000, "bytes=27232-", DownloadState::Failed},
        {70000, "bytes=37232-", DownloadState::Interrupted},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.partial);
        fs::remove(path);
        const DownloadRequest request = Request("/missing/setup.exe", md5, FileSize, c.partial);
        if (c.partial > 0)
            WritePartial(std::string(c.partial, 'p'), request);
        EXPECT_EQ(Download(request), c.state);
        EXPECT_EQ(server.LastRequest().Field("Range"), c.range);
        EXPECT_EQ(ReadFile(path), std::string(c.partial, 'p'));
    }
}

TEST_F(BackgroundDownloaderTest, AnUnreachableServerIsInterruptedEvenForAFreshDownload)
{
    std::string url;
    {
        TestServer gone;
        url = gone.Url("/files/setup.exe");
    }
    DownloadRequest request = Request("/files/setup.exe", md5);
    request.url = url;
    EXPECT_EQ(Download(request), DownloadState::Interrupted);
}

TEST_F(BackgroundDownloaderTest, AMissingDestinationFolderFailsBeforeTheBodyIsRead)
{
    server.ServeFile("/files/setup.exe", content);
    const std::string missing = dir / "no-such-folder/setup.exe";
    DownloadRequest request = Request("/files/setup.exe", md5);
    request.path = missing;
    LogCapture log;
    EXPECT_EQ(Download(request), DownloadState::Failed);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    EXPECT_EQ(log.Count("Cannot write " + Quorvel::QuotedPath(missing) +
                        ": cannot open the file: No such file or directory"),
              1u);
    EXPECT_FALSE(log.Contains("Download complete"));
}

TEST_F(BackgroundDownloaderTest, TheChecksumDecidesWithoutRegardToLetterCase)
{
    server.ServeFile("/files/setup.exe", content);
    // A wrong file is deleted and fetched once more before it fails.
    const struct
    {
        std::string given;
        DownloadState state;
        std::string kept;
        const char* line;
        size_t lines;
    } cases[] = {
        {md5, DownloadState::Finished, md5, nullptr, 0},
        {boost::algorithm::to_upper_copy(md5), DownloadState::Finished, md5, nullptr, 0},
        {Md5Of("something else"), DownloadState::Failed, md5, "Bad checksum for ", 2},
        {"", DownloadState::Finished, "", "No expected checksum for ", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        fs::remove(path);
        server.ClearRequests();
        LogCapture log;
        EXPECT_EQ(Download(Request("/files/setup.exe", c.given)), c.state);
        EXPECT_EQ(downloader.Checksum(), c.kept);
        if (c.line != nullptr)
        {
            EXPECT_EQ(log.Count(std::string(c.line) + path), c.lines);
        }
        EXPECT_EQ(server.Requests().size(), c.state == DownloadState::Failed ? 2u : 1u);
        EXPECT_EQ(fs::exists(path), c.state == DownloadState::Finished);
        EXPECT_FALSE(log.Contains("The size of "));
    }
}

TEST_F(BackgroundDownloaderTest, WithoutAnAnnouncedLengthTheRequestedSizeIsChecked)
{
    server.Serve("/chunked/setup.exe", Response{200, content, {}, BodyFraming::Chunked});
    LogCapture log;
    ASSERT_EQ(Download(Request("/chunked/setup.exe", md5, FileSize)), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(downloader.Progress(), 1.0);
    EXPECT_FALSE(log.Contains("Invalid expected size for "));

    // A whole body one byte short fails on both checks, in each of two passes.
    server.Serve("/short/setup.exe",
                 Response{200, content.substr(0, FileSize - 1), {}, BodyFraming::Chunked});
    fs::remove(path);
    log.Clear();
    ASSERT_EQ(Download(Request("/short/setup.exe", md5, FileSize)), DownloadState::Failed);
    EXPECT_EQ(log.Count("The size of " + path + " is 199999 while 200000 is expected"), 2u);
    EXPECT_EQ(log.Count("Bad checksum for " + path), 2u);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(BackgroundDownloaderTest, WithoutAnyKnownSizeOnlyTheChecksumDecides)
{
    server.Serve("/chunked/setup.exe", Response{200, content, {}, BodyFraming::CloseDelimited});
    for (const std::string& checksum : {md5, Md5Of("other")})
    {
        fs::remove(path);
        LogCapture log;
        const bool right = checksum == md5;
        EXPECT_EQ(Download(Request("/chunked/setup.exe", checksum, 0)),
                  right ? DownloadState::Finished : DownloadState::Failed);
        EXPECT_EQ(log.Count("Invalid expected size for " + path + " (-1)"), right ? 1u : 2u);
        EXPECT_EQ(right ? ReadFile(path) : "", right ? content : "");
        EXPECT_EQ(fs::exists(path), right);
        EXPECT_EQ(downloader.Progress(), 0.0);
    }
}

TEST_F(BackgroundDownloaderTest, AResumedBodyWithoutLengthIsCheckedAgainstTheRequestedSize)
{
    const int64_t offset = 100000 - ResumeMargin;
    server.Serve("/partial/setup.exe", Response{206,
                                                content.substr(offset),
                                                {{"Content-Range", "bytes 67232-199999/200000"}},
                                                BodyFraming::Chunked});
    const DownloadRequest request = Request("/partial/setup.exe", md5, FileSize, 100000);
    WritePartial(content.substr(0, 100000), request);
    LogCapture log;
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_FALSE(log.Contains("The size of "));
}

TEST_F(BackgroundDownloaderTest, StartShowsTheShareOfThePartialFileAtOnce)
{
    const struct
    {
        int64_t expectedSize;
        double progress;
    } cases[] = {{0, 0.0}, {4000, 0.25}, {500, 1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expectedSize);
        WriteFile(path, std::string(1000, 'p'));
        downloader.Start(Request("/missing/setup.exe", "", c.expectedSize, 1000));
        EXPECT_EQ(downloader.Progress(), c.progress);
        WaitForEnd(downloader);
        EXPECT_EQ(downloader.Progress(), c.progress);
    }
}

TEST_F(BackgroundDownloaderTest, FtpUrlsFailWithoutTouchingTheDisk)
{
    LogCapture log;
    DownloadRequest request = Request("/files/setup.exe", md5);
    request.url = "FTP://user:secret@127.0.0.1/setup.exe";
    EXPECT_EQ(Download(request), DownloadState::Failed);
    EXPECT_EQ(log.Count("FTP downloads are not supported: FTP://user:***@127.0.0.1/setup.exe"), 1u);
    EXPECT_FALSE(log.Contains("secret"));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(BackgroundDownloaderTest, LogLinesHideTheUrlPassword)
{
    server.ServeFile("/files/setup.exe", content);
    LogCapture log;
    DownloadRequest request = Request("/files/setup.exe", md5);
    request.url =
        "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/files/setup.exe";
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(log.Count("HttpDownload Start http://user:***@127.0.0.1:"), 1u);

    request.url = "http://user:secret@127.0.0.1:99999999/files/setup.exe";
    fs::remove(path);
    EXPECT_EQ(Download(request), DownloadState::Failed);
    EXPECT_EQ(
        log.Count("Error while downloading http://user:***@127.0.0.1:99999999/files/setup.exe to " +
                  path + " : "),
        1u);
    EXPECT_FALSE(log.Contains("secret"));
}

TEST_F(BackgroundDownloaderTest, AUrlWithoutSchemeIsFetchedOverPlainHttp)
{
    server.ServeFile("/files/setup.exe", content);
    DownloadRequest request = Request("/files/setup.exe", md5);
    request.url = "127.0.0.1:" + std::to_string(server.Port()) + "/files/setup.exe";
    EXPECT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(BackgroundDownloaderTest, AFileChangedBetweenRunsComesBackWholeThroughIfRange)
{
    // The release gives no checksum and the size stays: only the validator can tell.
    FileOptions cutOnce{true, "", "\"v1\""};
    cutOnce.cuts = {120000};
    server.ServeFile("/files/setup.exe", content, cutOnce);
    ASSERT_EQ(Download(Request("/files/setup.exe")), DownloadState::Interrupted);
    PartialRecord record;
    ASSERT_TRUE(ReadPartialRecord(path, record));
    EXPECT_EQ(record.validator, "\"v1\"");

    const std::string changed = PatternBytes(FileSize, 8);
    server.ServeFile("/files/setup.exe", changed, FileOptions{true, "", "\"v2\""});
    ASSERT_EQ(Download(Request("/files/setup.exe", "", FileSize, 120000)),
              DownloadState::Finished);
    EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=87232-");
    EXPECT_EQ(server.LastRequest().Field("If-Range"), "\"v1\"");
    EXPECT_EQ(ReadFile(path), changed);
    ASSERT_TRUE(ReadPartialRecord(path, record));
    EXPECT_EQ(record.validator, "\"v2\"");
}

TEST_F(BackgroundDownloaderTest, ARangedAnswerThatDoesNotFitRestartsFromTheStart)
{
    const std::string small = PatternBytes(60000, 9);
    FileOptions wrongStart;
    wrongStart.rangeFault = RangeFault::WrongStart;
    FileOptions wrongTotal;
    wrongTotal.rangeFault = RangeFault::WrongTotal;
    const struct
    {
        const char* name;
        std::string served;
        FileOptions options;
        int64_t expectedSize; // the release's size; 0 when it gives none
        const char* line;
    } cases[] = {
        {"206 with a wrong start", content, wrongStart, FileSize,
         "The server's range starts at 66232 instead of 67232"},
        {"206 with a wrong total", content, wrongTotal, FileSize,
         "The server's range is of a resource of 201000 bytes instead of 200000"},
        {"416 with a total below the partial file", small, FileOptions{}, 0,
         "The server has no byte 67232 (size 60000, partial file 100000)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.ServeFile("/files/setup.exe", c.served, c.options);
        server.ClearRequests();
        const DownloadRequest request =
            Request("/files/setup.exe", Md5Of(c.served), c.expectedSize, 100000);
        WritePartial(c.served.substr(0, std::min<size_t>(100000, c.served.size())) +
                         std::string(100000 - std::min<size_t>(100000, c.served.size()), 'x'),
                     request);
        LogCapture log;
        ASSERT_EQ(Download(request), DownloadState::Finished);
        EXPECT_EQ(ReadFile(path), c.served);
        const std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].Field("Range"), "bytes=67232-");
        EXPECT_FALSE(requests[1].HasField("Range"));
        EXPECT_EQ(log.Count(c.line), 1u);
    }
}

TEST_F(BackgroundDownloaderTest, ACompleteFileWithOneBadByteNearItsStartIsRepairedInOneRun)
{
    server.ServeFile("/files/setup.exe", content);
    std::string damaged = content;
    damaged[100] = static_cast<char>(damaged[100] ^ 0x20);
    const DownloadRequest request = Request("/files/setup.exe", md5, FileSize, FileSize);
    WritePartial(damaged, request);
    LogCapture log;
    ASSERT_EQ(Download(request), DownloadState::Finished);
    EXPECT_EQ(ReadFile(path), content);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Field("Range"), "bytes=167232-");
    EXPECT_FALSE(requests[1].HasField("Range"));
    EXPECT_EQ(log.Count("Bad checksum for " + path), 1u);
}

TEST_F(BackgroundDownloaderTest, ABodyBeyondTheReleaseSizeIsStoppedAtOnce)
{
    const struct
    {
        const char* name;
        int64_t contentLength;
        BodyFraming framing;
        const char* line;
    } cases[] = {
        {"a length of 1 TB", int64_t(1) << 40, BodyFraming::ContentLength,
         "The server announces 1099511627776 bytes for "},
        {"an endless chunked body", -1, BodyFraming::Chunked,
         " runs past its announced 200000 bytes"},
        {"an endless body up to the close", -1, BodyFraming::CloseDelimited,
         " runs past its announced 200000 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        server.ServeBody("/endless/setup.exe", EndlessBody(200, c.framing, c.contentLength));
        server.ClearRequests();
        LogCapture log;
        EXPECT_EQ(Download(Request("/endless/setup.exe", md5)), DownloadState::Failed);
        EXPECT_EQ(log.Count(c.line), 1u);
        EXPECT_LE(FileSizeOrZero(path), static_cast<int64_t>(FileSize + 8192));
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_FALSE(log.Contains("Download complete"));
    }
}

// The engine deletes or renames the file once the download has ended, which
// Windows refuses while it is open: every end state comes after the close.
TEST_F(BackgroundDownloaderTest, TheFileIsClosedWhenTheStateShowsTheEnd)
{
    server.ServeBody("/endless/setup.exe", EndlessBody(200, BodyFraming::Chunked));
    server.ServeBody("/stalled/setup.exe", ScriptedBody()
                                               .Send(content.substr(0, FileSize / 2))
                                               .Wait(500ms)
                                               .Send(content.substr(FileSize / 2)));
    for (int run = 0; run < 10; ++run)
    {
        SCOPED_TRACE(run);
        downloader.Start(Request("/endless/setup.exe", md5));
        ASSERT_TRUE(WaitUntil([&] { return HasDownloadEnded(downloader.State()); }, 1min, 0ms));
        EXPECT_EQ(downloader.State(), DownloadState::Failed);
        EXPECT_FALSE(IsHeldOpen(path));
        downloader.Stop();
        fs::remove(path);

        downloader.Start(Request("/stalled/setup.exe", md5));
        ASSERT_TRUE(WaitUntil([&] { return FileSizeOrZero(path) > 0; }, 1min, 0ms));
        std::thread stopper([&] { downloader.Stop(); });
        ASSERT_TRUE(WaitUntil([&] { return HasDownloadEnded(downloader.State()); }, 1min, 0ms));
        EXPECT_FALSE(IsHeldOpen(path));
        stopper.join();
        fs::remove(path);
    }
}

TEST_F(BackgroundDownloaderTest,
       ABodyCutBeforeItsEndIsInterruptedWithOrWithoutLengthAndThenCompleted)
{
    const struct
    {
        const char* name;
        BodyFraming framing;
        int64_t expectedSize;
        DownloadState afterCut;
    } cases[] = {
        {"chunked, release size known", BodyFraming::Chunked, FileSize, DownloadState::Interrupted},
        {"chunked, no release size", BodyFraming::Chunked, 0, DownloadState::Interrupted},
        {"close-delimited, release size known", BodyFraming::CloseDelimited, FileSize,
         DownloadState::Interrupted},
        // Nothing tells a cut here: the checksum fails, and the second pass
        // from byte 0 gets the whole file.
        {"close-delimited, no release size", BodyFraming::CloseDelimited, 0,
         DownloadState::Finished},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        RemovePartialRecord(path);
        FileOptions options;
        options.framing = c.framing;
        options.cuts = {120000};
        server.ServeFile("/cut/setup.exe", content, options);
        server.ClearRequests();
        LogCapture log;
        ASSERT_EQ(Download(Request("/cut/setup.exe", md5, c.expectedSize)), c.afterCut);
        if (c.afterCut == DownloadState::Interrupted)
        {
            EXPECT_EQ(ReadFile(path), content.substr(0, 120000));
            ASSERT_EQ(Download(Request("/cut/setup.exe", md5, c.expectedSize, 120000)),
                      DownloadState::Finished);
            EXPECT_EQ(server.LastRequest().Field("Range"), "bytes=87232-");
        }
        EXPECT_EQ(ReadFile(path), content);
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}
} // namespace
} // namespace Quorvel::Testing
