#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

namespace Poco::Net
{
class HTTPClientSession;
}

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

// Extra request header fields, name -> value.
using FieldMap = std::map<std::string, std::string>;

// HTTP(S) GET, one request at a time, reusing its session while scheme, host
// and port stay the same. One thread drives it; Progress, Received,
// ContentLength and Offset may be read from any thread.
class HttpTransfer
{
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // The first byte the next Request asks for (0: the whole body).
    void SetOffset(int64_t offset);
    // Throws Poco::SyntaxException for a URL that cannot be parsed.
    void Request(const std::string& url, const FieldMap& fieldMap);
    bool HasMore();
    int64_t ReadChunk(std::ostream& out);
    // Throws like Request for a URL that cannot be parsed.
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

private:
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
};
} // namespace Quorvel::UpdateManager
