#pragma once

#include "updatemanager/src/ProxySelection.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Poco
{
class URI;
}

namespace Poco::Net
{
class HTTPClientSession;
class HTTPRequest;
class HTTPResponse;
} // namespace Poco::Net

namespace Quorvel::UpdateManager
{
enum class TransferResult : int32_t
{
    None = 0,
    Complete = 1,
    Failed = 3,
    Interrupted = 4,
    ConnectionFailed = 5,
};

// The longest resources answer GetJson accepts; a longer one fails unread.
constexpr int64_t MaxAnswerBytes = 4 * 1024 * 1024;
// What the log keeps of an error body, and how long it may take to arrive.
constexpr int64_t MaxErrorBodyLog = 4096;
constexpr std::chrono::seconds ErrorBodyTimeLimit{2};

// Extra request header fields, name -> value.
using FieldMap = std::map<std::string, std::string>;

class ChunkedBody;

// HTTP(S) GET, one request at a time, reusing its session while scheme, host
// and port stay the same. A chunked body is decoded here, so that one cut
// before its last chunk ends Interrupted rather than Complete. Redirects (301,
// 302, 303, 307, 308) are followed up to 10 hops, never from https to http.
// Each request and each redirect hop goes through the proxy the environment
// gives for its host (ChooseProxy), https ones through a CONNECT tunnel with
// the certificate checked against the target host; a proxy's 407 or an
// unusable proxy variable ends the request ConnectionFailed. One thread drives it; Progress,
// Received, ContentLength and Offset may be read from any thread. HTTPS uses
// the TLS library's default client context (SSLContextInitializer).
class HttpTransfer
{
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Asked on the driving thread between reads of an error body and of a
    // resources answer; true ends the reading at once. Unset: never.
    void SetStopCheck(std::function<bool()> stopRequested);
    // The most GetJson may take, from its request to the answer's last byte
    // (60 s unless set).
    void SetAnswerTimeLimit(std::chrono::milliseconds limit);
    // The first byte the next Request asks for (0: the whole body).
    void SetOffset(int64_t offset);
    // Throws Poco::SyntaxException for a URL that cannot be parsed.
    void Request(const std::string& url, const FieldMap& fieldMap);
    // True while body bytes remain and the stream is healthy; when it turns
    // false it has set Result (Complete, Interrupted or Failed).
    bool HasMore();
    // Moves up to 8192 body bytes to `out`; Received becomes its write position.
    int64_t ReadChunk(std::ostream& out);
    // The resources answer: at most MaxAnswerBytes within the answer time
    // limit, else false with Result Failed. Throws like Request for a URL
    // that cannot be parsed.
    bool GetJson(const std::string& url, boost::property_tree::ptree& tree,
                 const FieldMap& fieldMap);

    bool IsOk() const;
    TransferResult Result() const;
    double Progress() const;
    int64_t Received() const;
    // -1 when the response announces no length.
    int64_t ContentLength() const;
    // The resume offset in force; 0 after a resumed request was answered
    // with the whole body (200 instead of 206).
    int64_t Offset() const;
    const std::string& Extension() const;
    // The last answer's status (0 before any, or without a response head).
    int Status() const;
    // Why the last request or answer failed, in a few words for the user
    // (FailureCause.h): "connection refused by HOST:PORT", "HTTP status 404
    // Not Found", ...; empty while nothing failed.
    const std::string& FailureCause() const { return failureCause; }
    // The answer's validator for "If-Range": its ETag unless weak, else its
    // Last-Modified date; "" when it has neither.
    const std::string& Validator() const;
    // From "Content-Range" (206 and 416 answers): the first byte of the
    // body, -1 when absent or unreadable; and the whole resource's size, -1
    // when unknown. For a 200 answer the size is its Content-Length.
    int64_t RangeStart() const;
    int64_t ResourceSize() const;
    // The body is framed in chunks: its end is the server's word, not the
    // end of the connection.
    bool IsChunked() const;

private:
    // One request and its response head. True when the answer is a redirect
    // whose target is now in `redirect`.
    bool Exchange(const Poco::URI& uri, const std::string& logUrl, const FieldMap& fieldMap,
                  Poco::URI& redirect);
    // The URL's credentials, the extra fields and the range.
    void FillRequest(const Poco::URI& uri, const FieldMap& fieldMap,
                     Poco::Net::HTTPRequest& request) const;
    bool HandleResponse(const Poco::URI& uri, const std::string& target,
                        const Poco::Net::HTTPResponse& response, Poco::URI& redirect);
    // True when `location` resolves to a redirect target, now in `redirect`.
    bool FollowRedirect(const Poco::URI& uri, const std::string& location, Poco::URI& redirect);
    void FailRedirect(const std::string& message);
    void FailConnection(const std::string& url, const std::string& errorText,
                        const std::string& cause);
    void ReportFailure(const std::string& target, const Poco::Net::HTTPResponse& response);
    bool ReadErrorBody(std::ostream& out);
    bool ReadAnswer(std::string& text);
    void AbandonBody();
    bool StopRequested() const;
    // Socket waits end by `until` (and within the session time-out).
    void LimitWait(std::chrono::steady_clock::time_point until);
    // False when the proxy for `uri` cannot be used (`proxy.error` says why).
    bool UseSession(const Poco::URI& uri);
    void ReportProxy(const Poco::URI& uri, const ProxyChoice& choice);
    int64_t MoveChunk(std::ostream& out);
    void UpdateProgress();
    bool EndChunkedBody();
    bool ParseJson(const std::string& text, boost::property_tree::ptree& tree);

    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    std::istream* responseStream = nullptr;
    char buffer[8192];
    int64_t bytesRead = 0;
    std::atomic<double> progress{0.0};
    std::atomic<int64_t> received{0};
    TransferResult result = TransferResult::None;
    bool ok = false;
    std::atomic<int64_t> contentLength{0};
    std::atomic<int64_t> offset{0};
    std::string extension;
    int status = 0;
    std::string failureCause;
    std::string validator;
    int64_t rangeStart = -1;
    int64_t resourceSize = -1;
    std::unique_ptr<ChunkedBody> chunkedBody;
    std::function<bool()> stopRequested;
    // The proxy of the session, and the hosts whose proxy has been logged.
    ProxyChoice proxy;
    std::set<std::string> reportedHosts;
    std::chrono::milliseconds answerTimeLimit{std::chrono::seconds(60)};
    // The end of the request in progress; max() when it has none.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};
} // namespace Quorvel::UpdateManager
