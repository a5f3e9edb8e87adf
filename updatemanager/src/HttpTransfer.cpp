#include "updatemanager/src/HttpTransfer.h"

#include "updatemanager/src/ChunkedBody.h"
#include "updatemanager/src/FailureCause.h"
#include "updatemanager/src/HttpText.h"
#include "updatemanager/src/RedirectPolicy.h"
#include "updatemanager/src/ResponseHead.h"
#include "updatemanager/release/JsonFile.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/UrlPassword.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/Net.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

namespace Quorvel::UpdateManager
{
namespace
{
const char* const Category = LogCategories::Web;

// A stalled server must not hold a download worker (and with it the closing
// window) for the library's default of a minute.
const Poco::Timespan SessionTimeout(10, 0);

// The raw reads of a session, which the library keeps to its own streams:
// chunked framing is decoded from them.
class RawReader
{
public:
    virtual ~RawReader() = default;
    virtual int ReadRaw(char* buffer, int size) = 0;
};

// Gives plain and TLS sessions the same second base, so Exchange can find the raw reads by
// dynamic_cast whichever kind is held. A session made without this wrapper would give a null
// reader there and break chunked bodies.
template <class Session>
class ReadableSession : public Session, public RawReader
{
public:
    using Session::Session;
    int ReadRaw(char* buffer, int size) override { return this->read(buffer, size); }
};

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds TimerTick{20};

// The head as the log may show it: URLs in it without their passwords.
std::string HeadForLog(const Poco::Net::HTTPResponse& response)
{
    // Masks a copy, since ResolveRedirect still needs the real "Location" with its password.
    Poco::Net::HTTPResponse masked(response);
    for (const char* name : {"Location", "Content-Location"})
        if (masked.has(name))
            masked.set(name, UrlForLog(masked.get(name)));
    std::ostringstream head;
    masked.write(head);
    return head.str();
}

// The first `limit` bytes of `text`, and its length when that cuts it.
std::string Beginning(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, limit) + "\n... (" + std::to_string(text.size()) + " bytes in all)";
}

// Windows needs its socket library started before the first socket; Poco
// starts it by itself only in programs built with Microsoft's linker.
bool StartNetwork()
{
    static const bool started = (Poco::Net::initializeNetwork(), true);
    return started;
}
} // namespace

HttpTransfer::HttpTransfer()
    : session((StartNetwork(),
               std::make_unique<ReadableSession<Poco::Net::HTTPClientSession>>("", 0)))
{
    session->setTimeout(SessionTimeout);
}

HttpTransfer::~HttpTransfer() = default;

// The check is polled between chunks by ReadAnswer and ReadErrorBody, so it does not cut short a
// read that is already waiting. An empty function means no stop is ever requested.
void HttpTransfer::SetStopCheck(std::function<bool()> check)
{
    stopRequested = std::move(check);
}

// Used by GetJson alone, which turns it into a deadline when it starts; a change during a running
// GetJson does not move that deadline.
void HttpTransfer::SetAnswerTimeLimit(std::chrono::milliseconds limit)
{
    answerTimeLimit = limit;
}

bool HttpTransfer::StopRequested() const
{
    return stopRequested && stopRequested();
}

// Sets the session's time-outs to the time left before `until`, kept between 1 ms and
// SessionTimeout; time_point::max() means no deadline. With 3 s left the wait is 3 s, with 25 s
// left it is 10 s. A passed deadline gives 1 ms rather than 0, because a socket takes a zero
// time-out as waiting without end.
void HttpTransfer::LimitWait(Clock::time_point until)
{
    const auto sessionLimit = std::chrono::microseconds(SessionTimeout.totalMicroseconds());
    auto wait = sessionLimit;
    if (until != Clock::time_point::max())
        wait = std::clamp(std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()),
                          std::chrono::microseconds(1000), sessionLimit);
    const Poco::Timespan span(static_cast<Poco::Timespan::TimeDiff>(wait.count()));
    // The session applies its time-outs when it connects; a kept connection
    // gets them here.
    session->setTimeout(span);
    if (session->connected())
    {
        session->socket().setReceiveTimeout(span);
        session->socket().setSendTimeout(span);
    }
}

// Leaves `result` alone, so callers set it themselves afterwards. With responseStream cleared,
// HasMore answers false until another request succeeds in opening a body.
void HttpTransfer::AbandonBody()
{
    // The rest of the body stays unread, so the connection cannot serve again.
    ok = false;
    responseStream = nullptr;
    session->reset();
}

// Takes effect at the next Request, which sends a "Range" field when the offset is above 0. The
// value may not survive that request: a 200 answer sets it back to 0.
void HttpTransfer::SetOffset(int64_t newOffset)
{
    offset = newOffset;
}

void HttpTransfer::Request(const std::string& url, const FieldMap& fieldMap)
{
    result = TransferResult::None;
    failureCause.clear();
    ForgetRejectedCertificate();
    progress = 0.0;
    bytesRead = 0;
    received = offset.load();
    // A body left unread would otherwise be taken for the next answer's head.
    if (responseStream != nullptr)
        session->reset();
    responseStream = nullptr;
    chunkedBody.reset();
    status = 0;
    validator.clear();
    rangeStart = -1;
    resourceSize = -1;

    std::string fullUrl = url;
    if (!boost::algorithm::istarts_with(url, "https://") &&
        !boost::algorithm::istarts_with(url, "http://"))
        fullUrl = "http://" + url;
    Poco::URI uri(fullUrl);

    std::string logUrl = url;
    for (int hop = 0;; ++hop)
    {
        extension = ExtensionOfPath(uri.getPath());
        Poco::URI next;
        if (!Exchange(uri, logUrl, fieldMap, next))
            return;
        const std::string refusal = RedirectRefusal(uri, next, hop + 1);
        if (!refusal.empty())
        {
            FailRedirect(refusal);
            return;
        }
        uri = next;
        logUrl = uri.toString();
        QUORVEL_LOG(Category, LogInfo, "Redirected to " << UrlForLog(logUrl));
    }
}

bool HttpTransfer::Exchange(const Poco::URI& uri, const std::string& logUrl,
                            const FieldMap& fieldMap, Poco::URI& redirect)
{
    try
    {
        if (!UseSession(uri))
        {
            FailConnection(logUrl, proxy.error, proxy.error);
            return false;
        }
        const std::string target = RequestTarget(uri);
        QUORVEL_LOG(Category, LogInfo, "Request URI: " << target);

        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        FillRequest(uri, fieldMap, request);
        LimitWait(deadline);
        session->sendRequest(request);
        LimitWait(deadline);
        Poco::Net::HTTPResponse response;
        std::istream& stream = session->receiveResponse(response);
        if (stream.fail())
        {
            ok = false;
            session->reset();
            result = TransferResult::ConnectionFailed;
            failureCause = "the connection ended before the answer";
            QUORVEL_LOG(Category, LogError, "Connection failed.");
            return false;
        }
        responseStream = &stream;
        chunkedBody.reset();
        if (response.getChunkedTransferEncoding())
        {
            RawReader* raw = dynamic_cast<RawReader*>(session.get());
            chunkedBody = std::make_unique<ChunkedBody>(
                [raw](char* data, int size) { return raw->ReadRaw(data, size); });
        }
        if (CLog::Instance()->IsEnabled(Category, LogDebug))
            CLog::Instance()->Write(Category, LogDebug, "Response Header: " + HeadForLog(response));
        return HandleResponse(uri, target, response, redirect);
    }
    catch (const Poco::Exception& error)
    {
        FailConnection(logUrl, error.displayText(), CauseOfException(error));
    }
    catch (const std::exception& error)
    {
        FailConnection(logUrl, error.what(), error.what());
    }
    return false;
}

void HttpTransfer::FillRequest(const Poco::URI& uri, const FieldMap& fieldMap,
                               Poco::Net::HTTPRequest& request) const
{
    const Credentials credentials = CredentialsOf(uri);
    if (credentials.present)
    {
        QUORVEL_LOG(Category, LogDebug, "Authenticate with " << credentials.user);
        Poco::Net::HTTPBasicCredentials(credentials.user, credentials.password)
            .authenticate(request);
    }
    for (const auto& [name, value] : fieldMap)
        request.set(name, value);
    if (offset > 0)
        request.set("Range", "bytes=" + std::to_string(offset.load()) + "-");
}

bool HttpTransfer::HandleResponse(const Poco::URI& uri, const std::string& target,
                                  const Poco::Net::HTTPResponse& response, Poco::URI& redirect)
{
    const ResponseHead head = ReadResponseHead(response, offset);
    status = head.status;
    if (head.redirect)
        return FollowRedirect(uri, head.location, redirect);
    contentLength = head.contentLength;
    offset = head.offset;
    validator = head.validator;
    rangeStart = head.rangeStart;
    resourceSize = head.resourceSize;
    ok = head.accepted;
    // Nothing of this answer is received yet.
    received = offset.load();
    if (!head.badContentRange.empty())
    {
        QUORVEL_LOG(Category, LogError,
                    "Bad response header: Content-Range: " << head.badContentRange);
        result = TransferResult::Failed;
    }
    if (!head.badContentLength.empty())
    {
        QUORVEL_LOG(Category, LogError,
                    "Bad response header: Content-Length: " << head.badContentLength);
        result = TransferResult::Failed;
    }
    if (!ok)
    {
        ReportFailure(target, response);
        if (status == Poco::Net::HTTPResponse::HTTP_PROXY_AUTHENTICATION_REQUIRED && proxy.Used())
        {
            QUORVEL_LOG(Category, LogError,
                        "The proxy " << proxy.ForLog() << " (" << proxy.variable
                                     << ") refused the request: 407 "
                                     << response.getReason());
            result = TransferResult::ConnectionFailed;
        }
        return false;
    }
    if (!head.extension.empty())
        extension = head.extension;
    UpdateProgress();
    return false;
}

bool HttpTransfer::FollowRedirect(const Poco::URI& uri, const std::string& location,
                                  Poco::URI& redirect)
{
    responseStream = nullptr;
    const std::string refusal = RedirectTarget(uri, location, redirect);
    if (refusal.empty())
        return true;
    FailRedirect(refusal);
    return false;
}

void HttpTransfer::FailRedirect(const std::string& message)
{
    QUORVEL_LOG(Category, LogError, message);
    failureCause = message;
    ok = false;
    responseStream = nullptr;
    session->reset();
    result = TransferResult::Failed;
}

void HttpTransfer::FailConnection(const std::string& url, const std::string& errorText,
                                  const std::string& cause)
{
    const std::string through =
        proxy.Used() ? " through the proxy " + proxy.ForLog() + " (" + proxy.variable + ")" : "";
    QUORVEL_LOG(Category, LogError,
                "Error connecting to " << UrlForLog(url) << through << ": " << errorText);
    failureCause = MaskUrlPasswordsInText(cause + through);
    ok = false;
    responseStream = nullptr;
    session->reset();
    result = TransferResult::ConnectionFailed;
}

void HttpTransfer::ReportFailure(const std::string& target, const Poco::Net::HTTPResponse& response)
{
    std::ostringstream report;
    report << HeadForLog(response);
    const bool whole = ReadErrorBody(report);
    result = TransferResult::Failed;
    failureCause = CauseOfStatus(response.getStatus(), response.getReason());
    QUORVEL_LOG(Category, LogError,
                "Request " << target << " failed,\n  response:\n"
                           << report.str()
                           << (whole ? "" : "\n(the rest of the error body was not read)"));
}

// The body is only for the log: its beginning, for a short while, and not
// once a stop is asked. True when it was read to its end. The counters stay
// untouched: they describe the download.
bool HttpTransfer::ReadErrorBody(std::ostream& out)
{
    const Clock::time_point until = std::min(deadline, Clock::now() + ErrorBodyTimeLimit);
    int64_t kept = 0;
    // HasMore is asked before the limit, so a body that ends exactly at MaxErrorBodyLog still
    // counts as read to its end.
    while (HasMore())
    {
        if (kept >= MaxErrorBodyLog || StopRequested() || Clock::now() >= until)
        {
            AbandonBody();
            return false;
        }
        // Keeps a silent server from holding the read much past `until`.
        LimitWait(until);
        std::ostringstream chunk;
        // MoveChunk is used rather than ReadChunk because the latter would change `received` and
        // `progress`.
        MoveChunk(chunk);
        const std::string bytes = chunk.str();
        // `kept` grows by the full chunk while only `room` bytes are written. With 100 bytes of
        // room and a chunk of 300, 100 are logged and the next pass abandons whatever is left.
        const size_t room = static_cast<size_t>(MaxErrorBodyLog - kept);
        out.write(bytes.data(), static_cast<std::streamsize>(std::min(bytes.size(), room)));
        kept += static_cast<int64_t>(bytes.size());
    }
    return result == TransferResult::Complete;
}

// Keeps the current session or builds one that fits `uri`. False means only that the proxy choice
// carries an error, which Exchange then reports.
bool HttpTransfer::UseSession(const Poco::URI& uri)
{
    const bool secure = uri.getScheme() == "https";
    ProxyChoice chosen = ChooseProxy(uri.getScheme(), uri.getHost());
    ReportProxy(uri, chosen);
    const bool sessionSecure =
        dynamic_cast<Poco::Net::HTTPSClientSession*>(session.get()) != nullptr;
    // Has to be worked out before `proxy` is overwritten, since it compares the new choice with
    // the proxy of the last request. The TLS test needs the cast because both kinds are held
    // through the same base pointer.
    const bool reusable = sessionSecure == secure && session->getHost() == uri.getHost() &&
                          session->getPort() == uri.getPort() && proxy.SameProxy(chosen);
    proxy = std::move(chosen);
    if (!proxy.error.empty())
        return false;
    if (reusable)
        return true;
    std::unique_ptr<Poco::Net::HTTPClientSession> fresh;
    if (secure)
        fresh = std::make_unique<ReadableSession<Poco::Net::HTTPSClientSession>>(
            uri.getHost(), uri.getPort(), Poco::Net::SSLManager::instance().defaultClientContext());
    else
        fresh = std::make_unique<ReadableSession<Poco::Net::HTTPClientSession>>(uri.getHost(),
                                                                           uri.getPort());
    // The library sends plain requests to the proxy with the absolute URL and
    // tunnels https ones through CONNECT, verifying the target's certificate
    // and name; Basic credentials go in "Proxy-Authorization".
    Poco::Net::HTTPClientSession::ProxyConfig config;
    config.host = proxy.host;
    config.port = proxy.Used() ? proxy.port : 0;
    config.username = proxy.user;
    config.password = proxy.password;
    fresh->setProxyConfig(config);
    fresh->setTimeout(SessionTimeout);
    // Replaced only once fully configured, so an exception on the way leaves the old session in
    // place.
    session = std::move(fresh);
    return true;
}

void HttpTransfer::ReportProxy(const Poco::URI& uri, const ProxyChoice& choice)
{
    // Without proxy variables nothing changes, and nothing is said.
    if (choice.variable.empty() || !choice.error.empty())
        return;
    const std::string host =
        uri.getScheme() + "://" + uri.getHost() + ":" + std::to_string(uri.getPort());
    if (!reportedHosts.insert(host).second)
        return;
    if (choice.Used())
        QUORVEL_LOG(Category, LogInfo,
                    "Proxy for " << host << ": " << choice.ForLog() << " (" << choice.variable
                                 << ")");
    else
        QUORVEL_LOG(Category, LogInfo, "No proxy for " << host << " (" << choice.variable << ")");
}

// Besides answering, this closes the transfer: at the end it sets `result` and clears
// responseStream. Callers need to loop until it returns false before they trust Result.
bool HttpTransfer::HasMore()
{
    if (responseStream == nullptr)
        return false;
    if (chunkedBody)
        return !EndChunkedBody();
    const int64_t length = contentLength;
    std::istream& stream = *responseStream;
    // With a known length the count decides, not the end of the stream, so a kept connection is
    // not read past the body. Without one, a clean end of file is the end of the body.
    if ((length >= 0 && bytesRead >= length) || (length < 0 && stream.eof() && !stream.bad()))
    {
        result = TransferResult::Complete;
        responseStream = nullptr;
        return false;
    }
    if (stream.good())
        return true;

    // The stream broke, or ended before its announced length (the library
    // reports a connection closed early as plain end of file).
    responseStream = nullptr;
    session->reset();
    // `received` is the position in the output, not the count of body bytes. With offset 500 and
    // length 300, a break at position 700 is Interrupted; at 800 the output already reaches the
    // end although the body fell short, and that is Failed.
    const bool outputAtEnd = length >= 0 && received >= offset + length;
    result = outputAtEnd ? TransferResult::Failed : TransferResult::Interrupted;
    return false;
}

// True once the chunked body has ended, for whatever reason. Only a complete body leaves the
// connection open for another request; after a cut or bad framing the position in the byte stream
// is unknown, so the session is reset.
bool HttpTransfer::EndChunkedBody()
{
    switch (chunkedBody->State())
    {
    case ChunkedBody::Outcome::Open:
        return false;
    case ChunkedBody::Outcome::Complete:
        result = TransferResult::Complete;
        break;
    case ChunkedBody::Outcome::Cut:
        QUORVEL_LOG(Category, LogError, "The connection ended before the body's last chunk.");
        result = TransferResult::Interrupted;
        session->reset();
        break;
    case ChunkedBody::Outcome::BadFraming:
        QUORVEL_LOG(Category, LogError, "The body's chunked framing is broken.");
        result = TransferResult::Failed;
        session->reset();
        break;
    }
    responseStream = nullptr;
    return true;
}

// Moves at most one buffer of body bytes to `out` and returns their number. A result of 0 does not
// mean the end; HasMore judges that from the state left here.
int64_t HttpTransfer::MoveChunk(std::ostream& out)
{
    if (responseStream == nullptr)
        return 0;
    if (chunkedBody)
    {
        int count = 0;
        try
        {
            count = chunkedBody->Read(buffer, static_cast<int>(sizeof buffer));
        }
        catch (const std::exception& error)
        {
            QUORVEL_LOG(Category, LogError, "Error reading the body: " << error.what());
            // Lets EndChunkedBody see a cut body, so a read error ends as Interrupted instead of
            // leaving the body open for another try.
            chunkedBody->MarkCut();
        }
        if (count > 0)
        {
            out.write(buffer, count);
            bytesRead += count;
        }
        return count;
    }
    std::istream& in = *responseStream;
    int64_t count = 0;
    // peek waits for the next bytes; readsome then takes what has arrived, so
    // a slow server's bytes are handed on as they come.
    if (in.peek() != std::char_traits<char>::eof())
        count = in.readsome(buffer, sizeof buffer);
    if (count > 0)
    {
        out.write(buffer, count);
        bytesRead += count;
    }
    // Stream functions turn a read error, a time-out included, into the bad flag. responseStream
    // stays set so that the next HasMore can choose between Interrupted and Failed.
    if (in.bad())
        session->reset();
    return count;
}

// MoveChunk plus the bookkeeping of a download; `received` and `progress` move only when bytes
// came.
int64_t HttpTransfer::ReadChunk(std::ostream& out)
{
    const int64_t count = MoveChunk(out);
    if (count <= 0)
        return count;
    // The output's own position includes what an earlier part left there: 100 bytes written at 500
    // give 600. An output that cannot tell its position returns -1, and the count is added
    // instead.
    const std::streamoff position = out.tellp();
    received = position >= 0 ? static_cast<int64_t>(position) : received + count;
    UpdateProgress();
    return count;
}

// With offset 500, length 300 and 650 received, the fraction is 650 / 800 = 0.8125. The length is
// tested on its own because an unknown one, -1, would still give a positive total of 499.
void HttpTransfer::UpdateProgress()
{
    const int64_t length = contentLength;
    const int64_t total = offset + length;
    // Unknown or empty totals leave the fraction at 0 rather than dividing by them.
    progress = length >= 0 && total > 0 ? static_cast<double>(received) / static_cast<double>(total)
                                        : 0.0;
}

bool HttpTransfer::GetJson(const std::string& url, boost::property_tree::ptree& tree,
                           const FieldMap& fieldMap)
{
    struct DeadlineScope
    {
        DeadlineScope(Clock::time_point& deadline, std::chrono::milliseconds limit)
            : deadline(deadline)
        {
            deadline = Clock::now() + limit;
        }
        ~DeadlineScope() { deadline = Clock::time_point::max(); }
        Clock::time_point& deadline;
    } scope(deadline, answerTimeLimit);

    Request(url, fieldMap);
    if (!ok)
        return false;
    std::string text;
    if (!ReadAnswer(text))
        return false;

    switch (result)
    {
    case TransferResult::Complete:
        return ParseJson(text, tree);
    case TransferResult::Interrupted:
        QUORVEL_LOG(Category, LogError, "Failed to get resources, connection interrupted.");
        if (failureCause.empty())
            failureCause = "the connection ended before the answer's end";
        return false;
    case TransferResult::ConnectionFailed:
        QUORVEL_LOG(Category, LogError, "Failed to get resources, connection failed.");
        return false;
    default:
        QUORVEL_LOG(Category, LogError, "Failed to get resources. Unknown error.");
        return false;
    }
}

// False, with the reason logged and Result Failed, for an answer too long,
// too slow or stopped; true once the body has ended in any other way.
bool HttpTransfer::ReadAnswer(std::string& text)
{
    std::string refusal;
    if (contentLength > MaxAnswerBytes)
        refusal = "The resources answer announces " + std::to_string(contentLength.load()) +
                  " bytes, more than the " + std::to_string(MaxAnswerBytes) + " accepted.";
    std::ostringstream body;
    while (refusal.empty() && HasMore())
    {
        if (StopRequested())
            refusal = "The resources request was stopped.";
        LimitWait(deadline);
        if (refusal.empty())
            ReadChunk(body);
        if (Received() > MaxAnswerBytes)
            refusal = "The resources answer is longer than " + std::to_string(MaxAnswerBytes) +
                      " bytes.";
    }
    // A socket wait cut at the deadline may end a timer tick before it (about
    // 16 ms on Windows): an answer still open then has run out of time too.
    if (refusal.empty() && result != TransferResult::Complete &&
        Clock::now() + TimerTick >= deadline)
    {
        std::ostringstream message;
        message << "The resources answer took longer than " << answerTimeLimit.count() / 1000.0
                << " s.";
        refusal = message.str();
    }
    if (refusal.empty())
    {
        text = body.str();
        return true;
    }
    QUORVEL_LOG(Category, LogError, refusal);
    failureCause = refusal;
    AbandonBody();
    result = TransferResult::Failed;
    return false;
}

bool HttpTransfer::ParseJson(const std::string& text, boost::property_tree::ptree& tree)
{
    try
    {
        // The stream reader's own name for an unnamed source keeps its messages.
        ParseJsonText(text, "<unspecified file>", tree);
        return true;
    }
    catch (const boost::property_tree::json_parser_error& error)
    {
        QUORVEL_LOG(Category, LogError, "Invalid json format Response: " << error.what());
        failureCause = "the answer is not valid JSON";
    }
    catch (...)
    {
        QUORVEL_LOG(Category, LogError, "Fatal error reading json response.");
        failureCause = "the answer cannot be read";
    }
    // The logged copy is bounded like an error body: the answer may be megabytes.
    QUORVEL_LOG(Category, LogDebug,
                "Received:\n" << Beginning(text, static_cast<size_t>(MaxErrorBodyLog)));
    return false;
}

// Also true after a 416 that shows the partial file to be whole.
bool HttpTransfer::IsOk() const
{
    return ok;
}

TransferResult HttpTransfer::Result() const
{
    return result;
}

double HttpTransfer::Progress() const
{
    return progress;
}

// The output position after the last chunk, so a resumed download includes the bytes from before.
int64_t HttpTransfer::Received() const
{
    return received;
}

int64_t HttpTransfer::ContentLength() const
{
    return contentLength;
}

// Worth reading again after Request: 0 here after a resume was asked means the body starts at the
// beginning of the resource.
int64_t HttpTransfer::Offset() const
{
    return offset;
}

const std::string& HttpTransfer::Extension() const
{
    return extension;
}

int HttpTransfer::Status() const
{
    return status;
}

const std::string& HttpTransfer::Validator() const
{
    return validator;
}

// -1 unless the answer was a 206 with a readable "Content-Range". The start is not compared with
// the offset here.
int64_t HttpTransfer::RangeStart() const
{
    return rangeStart;
}

int64_t HttpTransfer::ResourceSize() const
{
    return resourceSize;
}

// Stays true after the body has ended, until the next Request clears it.
bool HttpTransfer::IsChunked() const
{
    return chunkedBody != nullptr;
}
} // namespace Quorvel::UpdateManager
