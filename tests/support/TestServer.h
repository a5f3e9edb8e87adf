#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Poco::Net
{
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace Quorvel::Testing
{
struct CertificateFiles;

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest
{
    std::string method;
    std::string target; // path and query exactly as sent, escapes untouched
    HeaderFields fields;

    // The first value of a header field (name compared without regard to
    // case); "" when the request has none.
    std::string Field(const std::string& name) const;
    bool HasField(const std::string& name) const;
};

enum class BodyFraming
{
    ContentLength,  // "Content-Length" announces the body
    Chunked,        // "Transfer-Encoding: chunked", no length
    CloseDelimited, // no length; the server closes the connection after the body
};

struct Response
{
    int status = 200;
    std::string body;
    HeaderFields headers;
    BodyFraming framing = BodyFraming::ContentLength;
};

// What a ranged answer (206) says of itself, when it lies.
enum class RangeFault
{
    None,
    WrongStart, // the body and "Content-Range" start 1000 bytes before the range asked for
    WrongTotal, // "Content-Range" gives a total 1000 bytes larger than the file
};

// A body that goes on and on: for an endless, a dripping or an endless error
// body.
struct EndlessBody
{
    int status = 200;
    size_t stepBytes = 8192;           // written at a time
    std::chrono::milliseconds pause{}; // after each step
    uint64_t limitBytes = 0;           // 0: no end; else the body ends after this many bytes
    int64_t announcedLength = -1;      // -1: chunked; else sent as "Content-Length"
};

struct FileOptions
{
    // Not an aggregate, so that the short forms {ranges, disposition, etag} stay valid.
    FileOptions(bool ranges = true, std::string contentDisposition = "", std::string etag = "")
        : ranges(ranges), contentDisposition(std::move(contentDisposition)), etag(std::move(etag))
    {
    }

    bool ranges = true;             // false: every request gets 200 and the whole file
    std::string contentDisposition; // sent as "Content-Disposition" when not empty
    std::string etag;               // sent as "ETag" when not empty; "If-Range" is then
                                    // honoured (another value gets the whole file)
    RangeFault rangeFault = RangeFault::None;
    BodyFraming framing = BodyFraming::ContentLength;
};

// The project's HTTP(S) test server: Poco's HTTPServer on 127.0.0.1 at an
// ephemeral port, with routes the test sets up (matched on the target's path,
// without the query) and a record of every request. Unknown paths get 404.
// Routes may be added while it runs; all members may be called from any
// thread. Destruction stops it and aborts requests still being served.
class TestServer
{
public:
    // Handlers run on the server's threads. A handler that waits should use
    // Pause so that the server can stop.
    using Handler =
        std::function<void(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse&)>;

    TestServer(); // plain HTTP
    // HTTPS with the given certificate chain and key (PEM files).
    static TestServer Https(const CertificateFiles& certificate);
    ~TestServer();
    TestServer(TestServer&&) noexcept;
    TestServer& operator=(TestServer&&) noexcept;

    void Serve(const std::string& path, Response response);
    void Serve(const std::string& path, Handler handler);
    // A file with "Range: bytes=N-" / "bytes=N-M" support: 206 with
    // "Content-Range: bytes N-M/SIZE", 416 with "Content-Range: bytes */SIZE"
    // when N is at or past the end, else 200.
    void ServeFile(const std::string& path, std::string content, FileOptions options = {});
    // Announces the whole length, sends the first `sentBytes`, then drops the connection.
    void ServeTruncated(const std::string& path, std::string content, size_t sentBytes);
    // A file served as ServeFile does (ranges, ETag, framing), where the n-th
    // request's connection is dropped once the body has reached the file
    // position cuts[n] (a chunked body then lacks its last chunk); requests
    // past the list are answered whole.
    void ServeCuts(const std::string& path, std::string content, std::vector<size_t> cuts,
                   FileOptions options = {});
    // A body that never ends, announced by `contentLength` (none when -1 and
    // then chunked or close-delimited as `framing` says); sent until the
    // client goes away or the server stops.
    void ServeEndless(const std::string& path, int64_t contentLength, BodyFraming framing);
    // Sends `stepBytes` at a time with a pause after each step.
    void ServeTrickle(const std::string& path, std::string content, size_t stepBytes,
                      std::chrono::milliseconds pause);
    // Sends `sentBytes`, waits `stall`, then sends the rest.
    void ServeStalled(const std::string& path, std::string content, size_t sentBytes,
                      std::chrono::milliseconds stall);
    // Pattern bytes (seed 7) as `body` says, until the client goes away, the
    // server stops or the limit is reached. SentBytes(path) counts them.
    void ServeEndless(const std::string& path, EndlessBody body);
    // The body bytes an endless route has written so far (0 for other routes).
    uint64_t SentBytes(const std::string& path) const;
    // An empty `location` sends the redirect status without a "Location" field.
    void Redirect(const std::string& path, const std::string& location, int status = 302);

    // "http://127.0.0.1:PORT" or "https://..." followed by `pathAndQuery`.
    std::string Url(const std::string& pathAndQuery, const std::string& host = "127.0.0.1") const;
    uint16_t Port() const;
    bool IsHttps() const;

    std::vector<RecordedRequest> Requests() const;
    // The latest request; an empty record when there was none.
    RecordedRequest LastRequest() const;
    void ClearRequests();

    // Waits up to `duration`; false (at once) when the server is stopping.
    bool Pause(std::chrono::milliseconds duration) const;
    // Cuts the connection of a request being handled; nothing more reaches the client.
    static void DropConnection(Poco::Net::HTTPServerRequest& request);

    struct Impl;

private:
    explicit TestServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

// Sends `response` through a Poco response object (for handlers).
void SendResponse(Poco::Net::HTTPServerResponse& out, const Response& response);

// `size` bytes of a fixed pseudo-random pattern, different for each seed.
std::string PatternBytes(size_t size, uint32_t seed = 1);
} // namespace Quorvel::Testing
