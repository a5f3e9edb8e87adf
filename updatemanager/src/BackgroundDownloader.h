#pragma once

#include "updatemanager/src/HttpTransfer.h"
#include "updatemanager/src/RunningDigest.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <future>
#include <iosfwd>
#include <string>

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

// Whether the download has come to rest: started and no longer running.
// Idle counts as not ended, since a worker just started may not have set
// Running yet.
constexpr bool HasDownloadEnded(DownloadState state)
{
    return state != DownloadState::Idle && state != DownloadState::Running;
}

// The state's name as written in the enumeration ("Finished").
const char* DownloadStateName(DownloadState state);

// A resumed download asks again for this many bytes before the partial end.
constexpr int64_t ResumeMargin = 32768;

// Downloads one file on a worker task with resume. Start, Stop, Checksum and
// Extension are for one (the user-interface) thread; State and Progress may be
// read from any thread. Checksum and Extension are final once State is Finished.
// Failures end in a state, never in an exception: Interrupted (a later Start
// can resume the partial file) or Failed. FTP URLs, and requests with a
// refusal, end Failed at once.
//
// A partial file is resumed only as its side file (PartialRecord.h) allows:
// fetched for the same URL, size and checksum, and asked with "If-Range" when
// the server gave a validator. A ranged answer that does not fit (wrong start
// or total, a 416) restarts from byte 0, and a complete file that fails its
// size or checksum check is deleted and fetched once more from byte 0 before
// the download ends Failed. The MD5, and the SHA-256 when the request has one,
// are computed as the bytes are written.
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
    // Why the last download was cut or failed, in words for the user
    // (HttpTransfer::FailureCause, a refused release, a wrong checksum);
    // empty while nothing failed. Read, like Checksum, once State shows that
    // the download has ended.
    const std::string& FailureCause() const;
    // Body bytes this downloader has received over all its downloads, and
    // whether any answer continued a partial file; for outcome reports.
    int64_t BytesReceived() const { return bytesReceived; }
    bool Resumed() const { return resumed; }

private:
    // The digests fed with the body as it is written, when the request
    // wants them.
    struct BodyDigests;

    void HttpDownload(DownloadRequest request);
    DownloadState VerifyDownload(const DownloadRequest& request,
                                 const boost::filesystem::path& path);
    void RefuseFtp(const std::string& url);

    // Parts of HttpDownload, all on the worker. Transfer answers true when
    // the body arrived whole and the file is ready to verify; `fromStart`
    // ignores what is on disk.
    bool Transfer(const DownloadRequest& request, const boost::filesystem::path& path,
                  const std::string& target, bool fromStart);
    // One request from `offset`; false when its answer does not fit the
    // partial file and the download must start again from byte 0.
    bool Fetch(const DownloadRequest& request, const boost::filesystem::path& path,
               const std::string& target, int64_t offset, int64_t partialSize);
    void Ask(const std::string& target, int64_t offset);
    // The file's size once the body is in, as far as anything announces it; -1
    // when nothing does.
    int64_t ExpectedTotal(const DownloadRequest& request) const;
    // False, with the state set, when the answer is not to be read.
    bool AnswerFits(const DownloadRequest& request);
    void Receive(const DownloadRequest& request, const boost::filesystem::path& path,
                 int64_t offset, BodyDigests& digests, DownloadFileBuffer& fileBuffer,
                 std::ostream& file);
    void WatchDigests(const DownloadRequest& request, BodyDigests& digests,
                      DownloadFileBuffer& fileBuffer);
    std::string RangeProblem(const DownloadRequest& request, int64_t offset,
                             int64_t partialSize) const;
    bool CheckAnnouncedSize(const DownloadRequest& request);
    bool OpenFile(const DownloadRequest& request, const boost::filesystem::path& path,
                  int64_t offset, DownloadFileBuffer& fileBuffer);
    int64_t ResumeOffset(const DownloadRequest& request, const boost::filesystem::path& path);
    void ReadBody(const DownloadRequest& request, const boost::filesystem::path& path,
                  DownloadFileBuffer& fileBuffer, std::ostream& file);
    void EndBody(const DownloadRequest& request);
    void PublishProgress(const DownloadRequest& request);
    void RecordPartial(const DownloadRequest& request, const boost::filesystem::path& path);
    void Fail(const std::string& message);
    bool HasSignedSha256(const DownloadRequest& request, const boost::filesystem::path& path,
                         int64_t size);

    std::future<void> task;
    std::atomic<uint32_t> keepRunning{0};
    std::atomic<double> progress{0.0};
    std::atomic<DownloadState> state{DownloadState::Idle};
    // Set while a worker runs: the end state it sets shows only once it has
    // closed the file, which a caller may then delete or rename (Windows
    // refuses both while the file is open).
    std::atomic<bool> working{false};
    HttpTransfer transfer;
    int64_t bytesDone = 0;
    int64_t expectedTotal = 0;
    std::atomic<int64_t> bytesReceived{0};
    std::atomic<bool> resumed{false};
    std::string checksum;
    std::string extension;
    std::string failureCause;
    // Worker only: the If-Range validator of the partial being resumed, and
    // the MD5 of the bytes on disk, trusted when it covers the whole file.
    std::string resumeValidator;
    RunningDigest md5{"MD5"};
    bool md5Trusted = false;
    RunningDigest sha256{"SHA256"};
    bool sha256Trusted = false;
};
} // namespace Quorvel::UpdateManager
