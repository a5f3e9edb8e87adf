#include "updatemanager/src/BackgroundDownloader.h"

#include "updatemanager/src/DigestFeeder.h"
#include "updatemanager/src/DownloadFileBuffer.h"
#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/src/HttpText.h"
#include "updatemanager/src/PartialRecord.h"

#include "common/CLog.h"
#include "common/CTiming.h"
#include "common/LogCategories.h"
#include "common/OutsideText.h"
#include "common/Paths.h"
#include "common/UrlPassword.h"

#include <Poco/URI.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <ostream>

namespace Quorvel::UpdateManager
{
namespace
{
namespace fs = boost::filesystem;

// Clamped so that a server sending more than it announced, or a write
// position a failed stream reports as -1, never shows outside 0..1.
double Fraction(int64_t part, int64_t whole)
{
    if (whole <= 0 || part <= 0)
        return 0.0;
    return std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
}

double Clamped(double fraction)
{
    if (!(fraction > 0.0))
        return 0.0;
    return std::min(1.0, fraction);
}

// The transfer never reports value 2; should it, it counts as a whole body.
bool IsCompleteResult(TransferResult result)
{
    return result == TransferResult::Complete || static_cast<int32_t>(result) == 2;
}

DownloadState FailureByProgress(int64_t bytesDone)
{
    return bytesDone > ResumeMargin ? DownloadState::Interrupted : DownloadState::Failed;
}
} // namespace

const char* DownloadStateName(DownloadState state)
{
    switch (state)
    {
    case DownloadState::Idle: return "Idle";
    case DownloadState::Running: return "Running";
    case DownloadState::Interrupted: return "Interrupted";
    case DownloadState::Stopped: return "Stopped";
    case DownloadState::Finished: return "Finished";
    case DownloadState::Failed: return "Failed";
    }
    return "?";
}

BackgroundDownloader::BackgroundDownloader()
{
    // An error body is read inside the request; Stop must not wait for it.
    transfer.SetStopCheck([this] { return (keepRunning.load() & 1u) == 0; });
}

BackgroundDownloader::~BackgroundDownloader()
{
    // The worker catches every standard exception itself; anything else
    // must not escape a destructor.
    try
    {
        Stop();
    }
    catch (...)
    {
    }
}

void BackgroundDownloader::Start(DownloadRequest request)
{
    Stop();
    try
    {
        if (fs::exists(request.path))
            request.downloadedSize = static_cast<int64_t>(fs::file_size(request.path));
    }
    catch (const std::exception& error)
    {
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Error while reading file size for" << request.path << " : " << error.what());
    }
    state = DownloadState::Idle;
    failureCause.clear();
    progress = Fraction(request.downloadedSize, request.expectedSize);
    keepRunning.fetch_or(1u);

    working = true;
    task = std::async(std::launch::async, [this, request = std::move(request)]() mutable {
        const struct Done
        {
            std::atomic<bool>& working;
            ~Done() { working = false; }
        } done{working};
        // Nothing here speaks FTP; failing keeps the product from waiting for
        // a download that never starts.
        if (boost::algorithm::istarts_with(request.url, "ftp"))
            RefuseFtp(request.url);
        else
            HttpDownload(std::move(request));
    });
}

void BackgroundDownloader::Stop()
{
    keepRunning = 0;
    if (!task.valid())
        return;
    std::future<void> ending = std::move(task);
    ending.get();
}

double BackgroundDownloader::Progress() const
{
    return progress;
}

DownloadState BackgroundDownloader::State() const
{
    const DownloadState now = state;
    if (now != DownloadState::Idle && working)
        return DownloadState::Running;
    return now;
}

const std::string& BackgroundDownloader::FailureCause() const
{
    return failureCause;
}

const std::string& BackgroundDownloader::Checksum() const
{
    return checksum;
}

const std::string& BackgroundDownloader::Extension() const
{
    return extension;
}

void BackgroundDownloader::RefuseFtp(const std::string& url)
{
    QUORVEL_LOG(LogCategories::Download, LogError,
                "FTP downloads are not supported: " << UrlForLog(url));
    state = DownloadState::Failed;
}

void BackgroundDownloader::HttpDownload(DownloadRequest request)
{
    if (!request.refusal.empty())
    {
        Fail("Download of " + EscapeOutsideText(UrlForLog(request.url)) +
             " refused: " + EscapeOutsideText(request.refusal));
        failureCause = request.refusal;
        return;
    }
    std::string url = request.url;
    if (!boost::algorithm::istarts_with(url, "http"))
        url = "http://" + url;
    const fs::path path(request.path);
    // A failure before the resume offset is known must not be judged by the
    // count of an earlier task.
    bytesDone = 0;
    QUORVEL_LOG(LogCategories::Download, LogInfo,
                "HttpDownload Start " << EscapeOutsideText(UrlForLog(request.url)) << " -> "
                                      << QuotedPath(path.string())
                                      << " (expected size: " << request.expectedSize
                                      << ", checksum: " << EscapeOutsideText(request.checksum));
    try
    {
        Poco::URI uri(url);
        if (uri.getScheme().empty())
            uri.setScheme("http");
        state = DownloadState::Running;
        // A wrong complete file is fetched once more from byte 0: resuming
        // it would fetch only its tail again and fail again on every run.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (!Transfer(request, path, uri.toString(), pass > 0))
                return;
            QUORVEL_LOG(LogCategories::Download, LogInfo,
                        "Download complete (" << QuotedPath(path.string()) << ")");
            const DownloadState verified = VerifyDownload(request, path);
            if (verified == DownloadState::Finished)
            {
                state = verified;
                return;
            }
            fs::remove(path);
            RemovePartialRecord(path);
            if (pass == 0)
                QUORVEL_LOG(LogCategories::Download, LogWarning,
                            "Deleted " << QuotedPath(path.string())
                                       << "; downloading it again from the start");
        }
        state = DownloadState::Failed;
    }
    catch (const std::exception& error)
    {
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Error while downloading " << UrlForLog(request.url) << " to " << request.path
                                               << " : " << error.what());
        state = FailureByProgress(bytesDone);
    }
}

int64_t BackgroundDownloader::ResumeOffset(const DownloadRequest& request,
                                           const boost::filesystem::path& path)
{
    resumeValidator.clear();
    const int64_t currentSize = FileSizeOrZero(path);
    if (request.downloadedSize != currentSize)
    {
        fs::remove(path);
        return 0;
    }
    if (currentSize <= ResumeMargin)
        return 0;
    PartialRecord record;
    const char* restart = nullptr;
    if (!ReadPartialRecord(path, record))
        restart = "nothing records what it was fetched for";
    else if (!record.IsFor(request.url, request.expectedSize, request.checksum))
        restart = "it was fetched for another release";
    else if (request.expectedSize > 0 && currentSize > request.expectedSize)
        restart = "it is longer than the release";
    if (restart != nullptr)
    {
        QUORVEL_LOG(LogCategories::Download, LogWarning,
                    "The partial file " << QuotedPath(path.string()) << " is not resumed: "
                                        << restart);
        return 0;
    }
    resumeValidator = record.validator;
    return currentSize - ResumeMargin;
}

void BackgroundDownloader::PublishProgress(const DownloadRequest& request)
{
    // Without an announced length the transfer cannot tell a fraction.
    if (transfer.ContentLength() >= 0)
        progress = Clamped(transfer.Progress());
    else
        progress = Fraction(transfer.Received(), request.expectedSize);
}

void BackgroundDownloader::Fail(const std::string& message)
{
    QUORVEL_LOG(LogCategories::Download, LogError, message);
    failureCause = MaskUrlPasswordsInText(message);
    state = DownloadState::Failed;
}

bool BackgroundDownloader::Transfer(const DownloadRequest& request,
                                    const boost::filesystem::path& path, const std::string& target,
                                    bool fromStart)
{
    const int64_t partialSize = fromStart ? 0 : FileSizeOrZero(path);
    const int64_t offset = fromStart ? 0 : ResumeOffset(request, path);
    progress = fromStart ? 0.0 : Fraction(request.downloadedSize, request.expectedSize);
    if (!Fetch(request, path, target, offset, partialSize))
    {
        progress = 0.0;
        Fetch(request, path, target, 0, 0);
    }
    return state == DownloadState::Running;
}

struct BackgroundDownloader::BodyDigests
{
    std::optional<DigestFeeder> md5;
    std::optional<DigestFeeder> sha256;
};

bool BackgroundDownloader::Fetch(const DownloadRequest& request,
                                 const boost::filesystem::path& path, const std::string& target,
                                 int64_t offset, int64_t partialSize)
{
    bytesDone = offset;
    if (offset == 0)
        resumeValidator.clear();
    // Declared first: they take the last bytes when the file is closed.
    BodyDigests digests;
    DownloadFileBuffer fileBuffer;
    std::ostream file(&fileBuffer);
    {
        CTiming timing("Download " + path.string(), LogNotice, true);
        Ask(target, offset);
        const std::string problem = RangeProblem(request, offset, partialSize);
        if (!problem.empty())
        {
            QUORVEL_LOG(LogCategories::Download, LogWarning,
                        problem << "; downloading " << QuotedPath(path.string())
                                << " from the start");
            return false;
        }
        expectedTotal = ExpectedTotal(request);
        if (AnswerFits(request))
            Receive(request, path, offset, digests, fileBuffer, file);
    }
    if (!fileBuffer.Close() && state == DownloadState::Running)
        Fail("Cannot write " + QuotedPath(path.string()) + ": " + fileBuffer.Error());
    return true;
}

void BackgroundDownloader::Ask(const std::string& target, int64_t offset)
{
    FieldMap fields;
    if (offset > 0 && !resumeValidator.empty())
        fields["If-Range"] = resumeValidator;
    transfer.SetOffset(offset);
    transfer.Request(target, fields);
}

int64_t BackgroundDownloader::ExpectedTotal(const DownloadRequest& request) const
{
    const int64_t announced = transfer.ContentLength();
    if (announced >= 0)
        return transfer.Offset() + announced;
    if (transfer.ResourceSize() >= 0)
        return transfer.ResourceSize();
    return request.expectedSize > 0 ? request.expectedSize : -1;
}

bool BackgroundDownloader::AnswerFits(const DownloadRequest& request)
{
    if (transfer.IsOk())
        return CheckAnnouncedSize(request);
    failureCause = transfer.FailureCause();
    state = transfer.Result() == TransferResult::ConnectionFailed ? DownloadState::Interrupted
                                                                  : FailureByProgress(bytesDone);
    return false;
}

void BackgroundDownloader::Receive(const DownloadRequest& request,
                                   const boost::filesystem::path& path, int64_t offset,
                                   BodyDigests& digests, DownloadFileBuffer& fileBuffer,
                                   std::ostream& file)
{
    // 0 when the server sent the whole file for a resume (it changed, or it
    // ignores ranges): the old tail must not survive behind it.
    const int64_t kept = transfer.Offset();
    if (offset > 0 && kept == 0)
        QUORVEL_LOG(LogCategories::Download, LogInfo,
                    "The whole file came back for a resume; " << QuotedPath(path.string())
                                                              << " starts again from byte 0");
    bytesDone = kept;
    if (!OpenFile(request, path, kept, fileBuffer))
        return;
    WatchDigests(request, digests, fileBuffer);
    RecordPartial(request, path);
    ReadBody(request, path, fileBuffer, file);
}

void BackgroundDownloader::WatchDigests(const DownloadRequest& request, BodyDigests& digests,
                                        DownloadFileBuffer& fileBuffer)
{
    if (!request.checksum.empty())
        digests.md5.emplace(md5);
    if (!request.sha256.empty())
        digests.sha256.emplace(sha256);
    if (!digests.md5 && !digests.sha256)
        return;
    fileBuffer.SetObserver([&digests](const char* data, size_t size) {
        if (digests.md5)
            digests.md5->Update(data, size);
        if (digests.sha256)
            digests.sha256->Update(data, size);
    });
}

// The file keeps exactly the bytes before `offset`, so that the running
// digest and the size check describe the same bytes.
bool BackgroundDownloader::OpenFile(const DownloadRequest& request,
                                    const boost::filesystem::path& path, int64_t offset,
                                    DownloadFileBuffer& fileBuffer)
{
    // Opened first: the digests below then read the file the download writes.
    if (!fileBuffer.OpenCutAt(path, offset))
    {
        Fail("Cannot write " + QuotedPath(path.string()) + ": " + fileBuffer.Error());
        return false;
    }
    md5.Reset();
    sha256.Reset();
    // Without a checksum to compare the digest is not needed here (the
    // confirm file computes its own).
    const bool checksumWanted = !request.checksum.empty();
    md5Trusted = !checksumWanted || md5.UpdateFromFile(path, offset);
    sha256Trusted = request.sha256.empty() || sha256.UpdateFromFile(path, offset);
    return true;
}

std::string BackgroundDownloader::RangeProblem(const DownloadRequest& request, int64_t offset,
                                               int64_t partialSize) const
{
    if (offset == 0)
        return "";
    const int64_t total = transfer.ResourceSize();
    // Every resume asks from below the partial file's end: a range the
    // server cannot satisfy means the partial file is longer than the resource.
    if (transfer.Status() == 416)
        return "The server has no byte " + std::to_string(offset) + " (size " +
               std::to_string(total) + ", partial file " + std::to_string(partialSize) + ")";
    if (transfer.Status() != 206)
        return "";
    if (transfer.RangeStart() != offset)
        return "The server's range starts at " + std::to_string(transfer.RangeStart()) +
               " instead of " + std::to_string(offset);
    if (total >= 0 && request.expectedSize > 0 && total != request.expectedSize)
        return "The server's range is of a resource of " + std::to_string(total) +
               " bytes instead of " + std::to_string(request.expectedSize);
    if (total >= 0 && total < partialSize)
        return "The server's resource of " + std::to_string(total) +
               " bytes is shorter than the partial file";
    return "";
}

// A body that cannot be what the resources answer describes is not read: a
// huge or endless one would fill the disk first.
bool BackgroundDownloader::CheckAnnouncedSize(const DownloadRequest& request)
{
    const int64_t total = transfer.ResourceSize();
    const int64_t length = transfer.ContentLength();
    if (total >= 0 && request.expectedSize > 0 && total != request.expectedSize)
    {
        Fail("The server announces " + std::to_string(total) + " bytes for " +
             UrlForLog(request.url) + " while the release has " +
             std::to_string(request.expectedSize));
        return false;
    }
    if (total >= 0 && length >= 0 && transfer.Offset() + length != total)
    {
        Fail("The server announces " + std::to_string(length) + " bytes from " +
             std::to_string(transfer.Offset()) + " of a resource of " + std::to_string(total));
        return false;
    }
    return true;
}

void BackgroundDownloader::RecordPartial(const DownloadRequest& request,
                                         const boost::filesystem::path& path)
{
    PartialRecord record;
    record.url = request.url;
    record.size = request.expectedSize;
    record.checksum = request.checksum;
    record.validator = transfer.Validator();
    const std::string failure = WritePartialRecord(path, record);
    if (failure.empty())
        return;
    // Without its record the partial file is fetched again from byte 0 next time.
    QUORVEL_LOG(LogCategories::Download, LogWarning,
                "Cannot write the side file of " << QuotedPath(path.string()) << ": " << failure);
    RemovePartialRecord(path);
}

void BackgroundDownloader::ReadBody(const DownloadRequest& request,
                                    const boost::filesystem::path& path,
                                    DownloadFileBuffer& fileBuffer, std::ostream& file)
{
    extension = transfer.Extension();
    if (transfer.Offset() > 0)
        resumed = true;
    // Without an announced length nothing is known before the first chunk.
    if (transfer.ContentLength() >= 0)
        progress = Clamped(transfer.Progress());
    while (transfer.HasMore())
    {
        const int64_t chunk = transfer.ReadChunk(file);
        if (chunk > 0)
            bytesReceived += chunk;
        if (chunk == 0)
        {
            // A body without announced length can show its end only to a
            // read that finds nothing; the transfer then knows the outcome.
            if (transfer.HasMore())
                state = DownloadState::Interrupted;
            break;
        }
        if (!file)
        {
            Fail("Cannot write " + QuotedPath(path.string()) + ": " + fileBuffer.Error());
            return;
        }
        PublishProgress(request);
        bytesDone = transfer.Received();
        if (expectedTotal > 0 && bytesDone > expectedTotal)
        {
            Fail("The body of " + UrlForLog(request.url) + " runs past its announced " +
                 std::to_string(expectedTotal) + " bytes");
            return;
        }
        if ((keepRunning.fetch_or(1u) & 1u) == 0)
        {
            state = DownloadState::Stopped;
            break;
        }
    }
    if (state == DownloadState::Running)
        EndBody(request);
}

void BackgroundDownloader::EndBody(const DownloadRequest& request)
{
    const TransferResult result = transfer.Result();
    if (!IsCompleteResult(result))
        failureCause = transfer.FailureCause().empty()
                           ? "the connection ended before the end of the file"
                           : transfer.FailureCause();
    if (result == TransferResult::Interrupted)
        state = DownloadState::Interrupted;
    else if (!IsCompleteResult(result))
        state = FailureByProgress(bytesDone);
    // A body without length or chunks ends at the end of the connection,
    // whether or not the server meant it to: the size known from elsewhere tells.
    else if (transfer.ContentLength() < 0 && !transfer.IsChunked() && expectedTotal > 0 &&
             bytesDone < expectedTotal)
    {
        QUORVEL_LOG(LogCategories::Download, LogWarning,
                    "The body of " << UrlForLog(request.url) << " ended after " << bytesDone
                                   << " of " << expectedTotal << " bytes");
        state = DownloadState::Interrupted;
    }
}

DownloadState BackgroundDownloader::VerifyDownload(const DownloadRequest& request,
                                                   const boost::filesystem::path& path)
{
    DownloadState answer = DownloadState::Finished;
    const std::string pathText = path.string();
    const int64_t size = FileSizeOrZero(path);
    if (expectedTotal > 0)
    {
        bytesDone = size;
        if (bytesDone != expectedTotal)
        {
            QUORVEL_LOG(LogCategories::Download, LogError,
                        "The size of " << pathText << " is " << bytesDone << " while "
                                       << expectedTotal << " is expected");
            failureCause = "the file has " + std::to_string(bytesDone) + " bytes, not the " +
                           std::to_string(expectedTotal) + " the answer gives";
            answer = DownloadState::Failed;
        }
    }
    else
    {
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Invalid expected size for " << request.path << " (" << expectedTotal << ")");
    }

    if (!HasSignedSha256(request, path, size))
        answer = DownloadState::Failed;
    checksum.clear();
    if (request.checksum.empty())
    {
        QUORVEL_LOG(LogCategories::Download, LogWarning,
                    "No expected checksum for " << pathText << ". Can't verify download.");
        return answer;
    }
    // The running digest saw every byte written; should it not cover the
    // whole file (a prefix that could not be read), the file is read again.
    checksum = md5Trusted && md5.Size() == size ? md5.Finish() : ComputeFileMd5(path);
    QUORVEL_LOG(LogCategories::Download, LogDebug,
                "Checksum : '" << checksum << "'. Expected: '"
                               << EscapeOutsideText(request.checksum) << "'");
    // Servers publish hexadecimal in either case.
    if (!boost::algorithm::iequals(checksum, request.checksum))
    {
        QUORVEL_LOG(LogCategories::Download, LogError, "Bad checksum for " << pathText);
        failureCause = "its MD5 checksum is not the one the answer gives";
        answer = DownloadState::Failed;
    }
    return answer;
}

bool BackgroundDownloader::HasSignedSha256(const DownloadRequest& request,
                                           const boost::filesystem::path& path, int64_t size)
{
    if (request.sha256.empty())
        return true;
    std::string digest;
    if (sha256Trusted && sha256.Size() == size)
    {
        digest = sha256.Finish();
    }
    else
    {
        // As for the MD5: a digest that does not cover the whole file is made again.
        RunningDigest whole("SHA256");
        whole.UpdateFromFile(path, size);
        digest = whole.Finish();
    }
    if (boost::algorithm::iequals(digest, request.sha256))
        return true;
    QUORVEL_LOG(LogCategories::Download, LogError,
                "Bad SHA-256 for " << path.string() << ": " << digest
                                   << " while the signed statement says " << request.sha256);
    failureCause = "its SHA-256 is not the one the signed statement gives";
    return false;
}
} // namespace Quorvel::UpdateManager
