#include "HttpTransfer.h"

#include "HttpText.h"
#include "JsonFile.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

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

constexpr int MaxRedirects = 10;

bool IsAccepted(int status)
{
    return status == 200 || status == 201 || status == 202 || status == 206;
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

HttpTransfer::HttpTransfer() : session(std::make_unique<Poco::Net::HTTPClientSession>("", 0))
{
    session->setTimeout(SessionTimeout);
}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::SetOffset(int64_t newOffset)
{
    offset = newOffset;
}

void HttpTransfer::Request(const std::string& url, const FieldMap& fieldMap)
{
    result = TransferResult::None;
    statusCode = 0;
    progress = 0.0;
    bytesRead = 0;
    responseStream = nullptr;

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
        if (!AcceptRedirect(uri, next, hop + 1))
            return;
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
        UseSession(uri.getScheme() == "https", uri.getHost(), uri.getPort());
        const std::string target = RequestTarget(uri);
        QUORVEL_LOG(Category, LogInfo, "Request URI: " << target);

        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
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

        session->sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& stream = session->receiveResponse(response);
        if (stream.fail())
        {
            ok = false;
            session->reset();
            result = TransferResult::ConnectionFailed;
            QUORVEL_LOG(Category, LogError, "Connection failed.");
            return false;
        }
        responseStream = &stream;
        if (CLog::Instance()->IsEnabled(Category, LogDebug))
        {
            std::ostringstream head;
            response.write(head);
            CLog::Instance()->Write(Category, LogDebug, "Response Header: " + head.str());
        }
        return HandleResponse(uri, target, response, redirect);
    }
    catch (const Poco::Exception& error)
    {
        FailConnection(logUrl, error.displayText());
    }
    catch (const std::exception& error)
    {
        FailConnection(logUrl, error.what());
    }
    return false;
}

bool HttpTransfer::HandleResponse(const Poco::URI& uri, const std::string& target,
                                  const Poco::Net::HTTPResponse& response, Poco::URI& redirect)
{
    const int status = response.getStatus();
    statusCode = status;
    if (IsRedirect(status) && response.has("Location"))
        return ResolveRedirect(uri, response.get("Location"), redirect);

    contentLength = response.getContentLength64();
    ok = IsAccepted(status);
    // A server that ignores "Range" sends the whole resource: the old offset
    // no longer says where this body belongs.
    if (ok && status == 200 && offset > 0)
        offset = 0;
    if (status == Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
        HandleRangeNotSatisfiable(response.get("Content-Range"));
    if (!ok)
    {
        ReportFailure(target, response);
        return false;
    }
    if (response.has("Content-Disposition"))
    {
        const std::string named = ExtensionFromDisposition(response.get("Content-Disposition"));
        if (!named.empty())
            extension = named;
    }
    UpdateProgress();
    return false;
}

void HttpTransfer::HandleRangeNotSatisfiable(const std::string& contentRange)
{
    const size_t slash = contentRange.rfind('/');
    if (contentRange.empty() || slash == std::string::npos)
        return;
    int64_t total = 0;
    if (!ParseTotal(contentRange.substr(slash + 1), total))
    {
        QUORVEL_LOG(Category, LogError, "Bad response header: Content-Range: " << contentRange);
        result = TransferResult::Failed;
        return;
    }
    contentLength = total - offset;
    // A partial file that already holds the whole resource is complete.
    ok = contentLength == 0;
}

bool HttpTransfer::ResolveRedirect(const Poco::URI& uri, const std::string& location,
                                   Poco::URI& redirect)
{
    responseStream = nullptr;
    try
    {
        redirect = uri;
        redirect.resolve(location);
    }
    catch (const Poco::Exception& error)
    {
        FailRedirect("Bad redirect location: " + UrlForLog(location) + ": " + error.displayText());
        return false;
    }
    // The URL's credentials go along only while the host stays the same; a
    // location on another host carries its own or none.
    if (SameHost(redirect, uri) && redirect.getUserInfo().empty())
        redirect.setUserInfo(uri.getUserInfo());
    return true;
}

bool HttpTransfer::AcceptRedirect(const Poco::URI& from, const Poco::URI& to, int hops)
{
    const std::string target = UrlForLog(to.toString());
    if (hops > MaxRedirects)
    {
        FailRedirect("Too many redirects, the last to " + target);
        return false;
    }
    if (to.getScheme() != "http" && to.getScheme() != "https")
    {
        FailRedirect("Redirect refused, unsupported scheme: " + target);
        return false;
    }
    if (from.getScheme() == "https" && to.getScheme() == "http")
    {
        FailRedirect("Redirect from https to http refused: " + target);
        return false;
    }
    return true;
}

void HttpTransfer::FailRedirect(const std::string& message)
{
    QUORVEL_LOG(Category, LogError, message);
    ok = false;
    responseStream = nullptr;
    session->reset();
    result = TransferResult::Failed;
}

void HttpTransfer::FailConnection(const std::string& url, const std::string& errorText)
{
    QUORVEL_LOG(Category, LogError, "Error connecting to " << UrlForLog(url) << ": " << errorText);
    ok = false;
    responseStream = nullptr;
    session->reset();
    result = TransferResult::ConnectionFailed;
}

void HttpTransfer::ReportFailure(const std::string& target, const Poco::Net::HTTPResponse& response)
{
    std::ostringstream report;
    response.write(report);
    // Read without touching the counters: they describe the download, and
    // this body is only for the log.
    while (HasMore())
        MoveChunk(report);
    result = TransferResult::Failed;
    QUORVEL_LOG(Category, LogError,
                "Request " << target << " failed,\n  response:\n" << report.str());
}

void HttpTransfer::UseSession(bool secure, const std::string& host, uint16_t port)
{
    const bool sessionSecure =
        dynamic_cast<Poco::Net::HTTPSClientSession*>(session.get()) != nullptr;
    if (sessionSecure == secure && session->getHost() == host && session->getPort() == port)
        return;
    std::unique_ptr<Poco::Net::HTTPClientSession> fresh;
    if (secure)
        fresh = std::make_unique<Poco::Net::HTTPSClientSession>(
            host, port, Poco::Net::SSLManager::instance().defaultClientContext());
    else
        fresh = std::make_unique<Poco::Net::HTTPClientSession>(host, port);
    fresh->setTimeout(SessionTimeout);
    session = std::move(fresh);
}

bool HttpTransfer::HasMore()
{
    if (responseStream == nullptr)
        return false;
    const int64_t length = contentLength;
    std::istream& stream = *responseStream;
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
    const bool outputAtEnd = length >= 0 && received >= offset + length;
    result = outputAtEnd ? TransferResult::Failed : TransferResult::Interrupted;
    return false;
}

int64_t HttpTransfer::MoveChunk(std::ostream& out)
{
    if (responseStream == nullptr)
        return 0;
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
    if (in.bad())
        session->reset();
    return count;
}

int64_t HttpTransfer::ReadChunk(std::ostream& out)
{
    const int64_t count = MoveChunk(out);
    if (count <= 0)
        return count;
    const std::streamoff position = out.tellp();
    received = position >= 0 ? static_cast<int64_t>(position) : received + count;
    UpdateProgress();
    return count;
}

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
    Request(url, fieldMap);
    if (!ok)
        return false;
    std::ostringstream body;
    while (HasMore())
        ReadChunk(body);

    switch (result)
    {
    case TransferResult::Complete:
        return ParseJson(body.str(), tree);
    case TransferResult::Interrupted:
        QUORVEL_LOG(Category, LogError, "Failed to get resources, connection interrupted.");
        return false;
    case TransferResult::ConnectionFailed:
        QUORVEL_LOG(Category, LogError, "Failed to get resources, connection failed.");
        return false;
    default:
        QUORVEL_LOG(Category, LogError, "Failed to get resources. Unknown error.");
        return false;
    }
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
    }
    catch (...)
    {
        QUORVEL_LOG(Category, LogError, "Fatal error reading json response.");
    }
    QUORVEL_LOG(Category, LogDebug, "Received:\n" << text);
    return false;
}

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

int64_t HttpTransfer::Received() const
{
    return received;
}

int64_t HttpTransfer::ContentLength() const
{
    return contentLength;
}

int64_t HttpTransfer::Offset() const
{
    return offset;
}

const std::string& HttpTransfer::Extension() const
{
    return extension;
}
} // namespace Quorvel::UpdateManager
