#pragma once

#include "HttpTransfer.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <future>
#include <iosfwd>
#include <memory>
#include <string>

namespace Poco::Crypto
{
class DigestEngine;
}

namespace Quorvel::UpdateManager
{
class DownloadFileBuffer;

struct DownloadRequest
{
    std::string url;
    std::string path;       // destination file
    std::string checksum;   // expected MD5 text, empty when unknown
    int64_t expectedSize = 0;   // 0 when unknown
    int64_t downloadedSize = 0; // partial file size the engine last recorded
    std::string sha256;         // SHA-256 (hex) the file must have, empty when not signed
    std::string refusal;        // not empty: why the release must not be downloaded
};

enum class DownloadState : int32_t
{
    Idle = 0,
    Running = 1,
    Interrupted = 2,
    Stopped = 3,
    Finished = 4,
    Failed = 5,
};

// A resumed download asks again for this many bytes before the partial end.
constexpr int64_t ResumeMargin = 32768;

// Downloads one file on a worker task with resume. Start, Stop, Checksum and
// Extension are for one (the user-interface) thread; State and Progress may be
// read from any thread. Checksum and Extension are final once State is Finished.
// Failures end in a state, never in an exception: Interrupted (a later Start
// can resume the partial file) or Failed. FTP URLs, and requests with a
// refusal, end Failed at once. A request with a SHA-256 has the file's digest
// computed while it is written and ends Failed when it differs.
class BackgroundDownloader
{
public:
    BackgroundDownloader();
    ~BackgroundDownloader(); // stops and waits for the worker
    BackgroundDownloader(const BackgroundDownloader&) = delete;
    BackgroundDownloader& operator=(const BackgroundDownloader&) = delete;

    void Start(DownloadRequest request);
    void Stop();
    double Progress() const;
    DownloadState State() const;
    const std::string& Checksum() const;
    const std::string& Extension() const;

private:
    void HttpDownload(DownloadRequest request);
    DownloadState VerifyDownload(const DownloadRequest& request,
                                 const boost::filesystem::path& path);
    void RefuseFtp(const std::string& url);

    // Parts of HttpDownload, all on the worker. Transfer answers true when
    // the body arrived whole and the file is ready to verify.
    bool Transfer(const DownloadRequest& request, const boost::filesystem::path& path,
                  const std::string& target);
    int64_t ResumeOffset(const DownloadRequest& request, const boost::filesystem::path& path);
    void ReadBody(const DownloadRequest& request, const boost::filesystem::path& path,
                  int64_t offset, DownloadFileBuffer& fileBuffer, std::ostream& file);
    void PublishProgress(const DownloadRequest& request);
    void StartSha256(const DownloadRequest& request, const boost::filesystem::path& path,
                     int64_t offset, DownloadFileBuffer& fileBuffer);
    bool HasExpectedSha256(const DownloadRequest& request, const std::string& pathText) const;

    std::future<void> task;
    std::atomic<uint32_t> keepRunning{0};
    std::atomic<double> progress{0.0};
    std::atomic<DownloadState> state{DownloadState::Idle};
    HttpTransfer transfer;
    int64_t bytesDone = 0;
    int64_t expectedTotal = 0;
    std::string checksum;
    std::string extension;
    std::unique_ptr<Poco::Crypto::DigestEngine> sha256;
    std::string downloadedSha256;
};
} // namespace Quorvel::UpdateManager
