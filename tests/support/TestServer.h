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

// One step of a scripted body.
struct BodyStep
{
    enum class Kind
    {
        Bytes, // `bytes` are sent and flushed
        Pause, // `pause` is waited; a stopping server cuts the connection instead
        Drop,  // the connection is cut; nothing more reaches the client
    };
    Kind kind = Kind::Bytes;
    std::string bytes;
    std::chrono::milliseconds pause{};
};

// An answer whose body goes out step by step as the test lists it: for cut,
// slow, stalled, dripping and endless bodies. The builders add steps and
// return the body, so that one expression can describe it.
struct ScriptedBody
{
    // Not an aggregate, so that the short forms (status, framing, length) stay valid.
    explicit ScriptedBody(int status = 200, BodyFraming framing = BodyFraming::ContentLength,
                          int64_t length = -1)
        : status(status), framing(framing), length(length)
    {
    }

    int status = 200;
    HeaderFields headers;
    BodyFraming framing = BodyFraming::ContentLength;
    // With ContentLength framing, the length announced; -1 announces the
    // bytes of the steps.
    int64_t length = -1;
    std::vector<BodyStep> steps;
    // The steps start again after the last one, until the client goes away
    // or the server stops (the connection is then cut).
    bool endless = false;

    ScriptedBody& Field(std::string name, std::string value);
    ScriptedBody& Send(std::string bytes);
    ScriptedBody& Wait(std::chrono::milliseconds pause);
    ScriptedBody& Drop();
    // `content` `stepBytes` at a time, with `pause` after each step.
    ScriptedBody& Trickle(const std::string& content, size_t stepBytes,
                          std::chrono::milliseconds pause);
    ScriptedBody& Endless();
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
    // The n-th request's connection is cut once the body has reached the
    // file position cuts[n] (a chunked body then lacks its last chunk);
    // requests past the list are answered whole.
    std::vector<size_t> cuts;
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
    // when N is at or past the end, else 200. The options may cut requests.
    void ServeFile(const std::string& path, std::string content, FileOptions options = {});
    // Answers every request with `body`; SentBytes(path) counts what it wrote.
    void ServeBody(const std::string& path, ScriptedBody body);
    // The body bytes a scripted or file route has written so far, over all
    // its requests (0 for other routes).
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

// A body that announces all of `content`, sends its first `sentBytes` and
// then cuts the connection.
ScriptedBody CutBody(const std::string& content, size_t sentBytes);
// Pattern bytes without end, 64 KiB at a time, announced by `length` when
// the framing is ContentLength.
ScriptedBody EndlessBody(int status, BodyFraming framing, int64_t length = -1);

// Sends `response` through a Poco response object (for handlers).
void SendResponse(Poco::Net::HTTPServerResponse& out, const Response& response);

// `size` bytes of a fixed pseudo-random pattern, different for each seed.
std::string PatternBytes(size_t size, uint32_t seed = 1);
} // namespace Quorvel::Testing
