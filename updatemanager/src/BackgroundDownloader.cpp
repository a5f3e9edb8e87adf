#include "BackgroundDownloader.h"

#include "DownloadFileBuffer.h"
#include "DownloadVerification.h"
#include "HttpText.h"

#include "common/CLog.h"
#include "common/CTiming.h"
#include "common/LogCategories.h"
#include "common/Paths.h"

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <exception>
#include <fstream>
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
    progress = Fraction(request.downloadedSize, request.expectedSize);
    keepRunning.fetch_or(1u);

    if (boost::algorithm::istarts_with(request.url, "ftp"))
    {
        // Nothing here speaks FTP; failing keeps the product from waiting for
        // a download that never starts.
        task = std::async(std::launch::async, &BackgroundDownloader::RefuseFtp, this,
                          request.url);
        return;
    }
    task = std::async(std::launch::async, &BackgroundDownloader::HttpDownload, this,
                      std::move(request));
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
    return state;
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
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Download of " << UrlForLog(request.url) << " refused: " << request.refusal);
        state = DownloadState::Failed;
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
                "HttpDownload Start " << UrlForLog(request.url) << " -> "
                                      << QuotedPath(path.string())
                                      << " (expected size: " << request.expectedSize
                                      << ", checksum: " << request.checksum);
    try
    {
        Poco::URI uri(url);
        if (uri.getScheme().empty())
            uri.setScheme("http");
        state = DownloadState::Running;
        if (Transfer(request, path, uri.toString()))
        {
            QUORVEL_LOG(LogCategories::Download, LogInfo,
                        "Download complete (" << QuotedPath(path.string()) << ")");
            state = VerifyDownload(request, path);
        }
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
    const int64_t currentSize = FileSizeOrZero(path);
    if (request.downloadedSize != currentSize)
    {
        fs::remove(path);
        return 0;
    }
    return currentSize > ResumeMargin ? currentSize - ResumeMargin : 0;
}

void BackgroundDownloader::PublishProgress(const DownloadRequest& request)
{
    // Without an announced length the transfer cannot tell a fraction.
    if (transfer.ContentLength() >= 0)
        progress = Clamped(transfer.Progress());
    else
        progress = Fraction(transfer.Received(), request.expectedSize);
}

bool BackgroundDownloader::Transfer(const DownloadRequest& request,
                                    const boost::filesystem::path& path, const std::string& target)
{
    const int64_t offset = ResumeOffset(request, path);
    progress = Fraction(request.downloadedSize, request.expectedSize);
    bytesDone = offset;
    if (!fs::exists(path))
        std::ofstream(path.string(), std::ios::binary | std::ios::trunc).close();

    DownloadFileBuffer fileBuffer;
    std::ostream file(&fileBuffer);
    if (!fileBuffer.Open(path.string(), offset, false))
        file.setstate(std::ios_base::badbit);
    StartSha256(request, path, offset, fileBuffer);
    {
        CTiming timing("Download " + path.string(), LogNotice, true);
        transfer.SetOffset(offset);
        transfer.Request(target, FieldMap());
        const int64_t announced = transfer.ContentLength();
        if (announced >= 0)
            expectedTotal = transfer.Offset() + announced;
        else
            expectedTotal = request.expectedSize > 0 ? request.expectedSize : -1;
        if (transfer.IsOk())
            ReadBody(request, path, offset, fileBuffer, file);
        else if (transfer.Result() == TransferResult::ConnectionFailed)
            state = DownloadState::Interrupted;
        else
            state = FailureByProgress(bytesDone);
    }
    fileBuffer.Close();
    if (sha256)
        downloadedSha256 = Poco::DigestEngine::digestToHex(sha256->digest());
    return state == DownloadState::Running;
}

void BackgroundDownloader::StartSha256(const DownloadRequest& request,
                                       const boost::filesystem::path& path, int64_t offset,
                                       DownloadFileBuffer& fileBuffer)
{
    downloadedSha256.clear();
    fileBuffer.SetWriteObserver({});
    if (request.sha256.empty())
    {
        sha256.reset();
        return;
    }
    sha256 = std::make_unique<Poco::Crypto::DigestEngine>("SHA256");
    // A part on disk that cannot be read leaves a digest that cannot match.
    if (!DigestFilePrefix(path, offset, *sha256))
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Cannot read the first " << offset << " bytes of " << path.string());
    Poco::Crypto::DigestEngine* digest = sha256.get();
    fileBuffer.SetWriteObserver(
        [digest](const char* data, size_t size) { digest->update(data, size); });
}

void BackgroundDownloader::ReadBody(const DownloadRequest& request,
                                    const boost::filesystem::path& path, int64_t offset,
                                    DownloadFileBuffer& fileBuffer, std::ostream& file)
{
    if (offset > 0 && transfer.Offset() == 0)
    {
        // The server ignored the range and sent the whole file: start over
        // so that the old tail cannot survive behind a shorter body.
        file.clear();
        if (!fileBuffer.Open(path.string(), 0, true))
            file.setstate(std::ios_base::badbit);
        if (sha256)
            sha256->reset();
        bytesDone = 0;
    }
    extension = transfer.Extension();
    // Without an announced length nothing is known before the first chunk.
    if (transfer.ContentLength() >= 0)
        progress = Clamped(transfer.Progress());
    while (transfer.HasMore())
    {
        if (transfer.ReadChunk(file) == 0)
        {
            // A body without announced length can show its end only to a
            // read that finds nothing; the transfer then knows the outcome.
            if (transfer.HasMore())
                state = DownloadState::Interrupted;
            break;
        }
        PublishProgress(request);
        bytesDone = transfer.Received();
        if ((keepRunning.fetch_or(1u) & 1u) == 0)
        {
            state = DownloadState::Stopped;
            break;
        }
    }
    if (state != DownloadState::Running)
        return;
    const TransferResult result = transfer.Result();
    if (result == TransferResult::Interrupted)
        state = DownloadState::Interrupted;
    else if (!IsCompleteResult(result))
        state = FailureByProgress(bytesDone);
}

DownloadState BackgroundDownloader::VerifyDownload(const DownloadRequest& request,
                                                   const boost::filesystem::path& path)
{
    DownloadState answer = DownloadState::Finished;
    const std::string pathText = path.string();
    if (expectedTotal > 0)
    {
        bytesDone = FileSizeOrZero(path);
        if (bytesDone != expectedTotal)
        {
            QUORVEL_LOG(LogCategories::Download, LogError,
                        "The size of " << pathText << " is " << bytesDone << " while "
                                       << expectedTotal << " is expected");
            answer = DownloadState::Failed;
        }
    }
    else
    {
        QUORVEL_LOG(LogCategories::Download, LogError,
                    "Invalid expected size for " << request.path << " (" << expectedTotal << ")");
    }

    if (!HasExpectedSha256(request, pathText))
        answer = DownloadState::Failed;
    checksum.clear();
    if (request.checksum.empty())
    {
        QUORVEL_LOG(LogCategories::Download, LogWarning,
                    "No expected checksum for " << pathText << ". Can't verify download.");
        return answer;
    }
    checksum = ComputeFileMd5(path);
    QUORVEL_LOG(LogCategories::Download, LogDebug,
                "Checksum : '" << checksum << "'. Expected: '" << request.checksum << "'");
    // Servers publish hexadecimal in either case.
    if (!boost::algorithm::iequals(checksum, request.checksum))
    {
        QUORVEL_LOG(LogCategories::Download, LogError, "Bad checksum for " << pathText);
        answer = DownloadState::Failed;
    }
    return answer;
}

bool BackgroundDownloader::HasExpectedSha256(const DownloadRequest& request,
                                             const std::string& pathText) const
{
    if (request.sha256.empty())
        return true;
    if (boost::algorithm::iequals(downloadedSha256, request.sha256))
        return true;
    QUORVEL_LOG(LogCategories::Download, LogError,
                "Bad SHA-256 for " << pathText << ": " << downloadedSha256
                                   << " while the signed statement says " << request.sha256);
    return false;
}
} // namespace Quorvel::UpdateManager
