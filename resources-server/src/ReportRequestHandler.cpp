#include "resources-server/src/ReportRequestHandler.h"

#include "updatemanager/release/OutcomeReport.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>

#include <iomanip>
#include <sstream>

namespace Quorvel::Tools
{
namespace
{
using Poco::Net::HTTPResponse;

HTTPResponse::HTTPStatus StatusOf(ReportInbox::Taken taken)
{
    switch (taken)
    {
    case ReportInbox::Taken::Stored:
        return HTTPResponse::HTTP_NO_CONTENT;
    case ReportInbox::Taken::TooMany:
        return HTTPResponse::HTTP_TOO_MANY_REQUESTS;
    case ReportInbox::Taken::NotStored:
        return HTTPResponse::HTTP_SERVICE_UNAVAILABLE;
    case ReportInbox::Taken::Malformed:
    case ReportInbox::Taken::UnknownSku:
        break;
    }
    return HTTPResponse::HTTP_BAD_REQUEST;
}

// The body, when it announces a length within the report size and has it.
bool ReadBody(Poco::Net::HTTPServerRequest& request, std::string& body)
{
    const int64_t length = request.getContentLength64();
    if (length < 0 || length > static_cast<int64_t>(UpdateManager::MaximumReportSize))
        return false;
    body.resize(static_cast<size_t>(length));
    request.stream().read(&body[0], length);
    return request.stream().gcount() == length;
}
} // namespace

ReportRequestHandler::ReportRequestHandler(ReportInbox& inbox, RequestLog& log)
    : inbox(inbox), log(log)
{
}

bool ReportRequestHandler::Takes(const Poco::Net::HTTPServerRequest& request)
{
    try
    {
        return Poco::URI(request.getURI()).getPath() == ReportPath;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

void ReportRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response)
{
    const Poco::Timestamp start;
    const std::string client = request.clientAddress().host().toString();
    std::string why;
    HTTPResponse::HTTPStatus status = HTTPResponse::HTTP_METHOD_NOT_ALLOWED;
    std::string body;
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST)
        response.set("Allow", "POST");
    else if (!ReadBody(request, body))
    {
        status = HTTPResponse::HTTP_REQUESTENTITYTOOLARGE;
        why = "no body of at most " + std::to_string(UpdateManager::MaximumReportSize) + " bytes";
        response.setKeepAlive(false);
    }
    else
        status = StatusOf(inbox.Take(client, body, why));
    response.setStatusAndReason(status);
    response.setContentLength(0);
    response.send();
    complete = true;
    std::ostringstream line;
    line << Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FRAC_FORMAT)
         << ' ' << client << " \"" << RequestLog::Escape(request.getMethod()) << ' '
         << RequestLog::Escape(request.getURI()) << "\" " << static_cast<int>(status) << " 0 "
         << std::fixed << std::setprecision(2) << start.elapsed() / 1000.0 << "ms"
         << (why.empty() ? "" : " " + RequestLog::Escape(why));
    log.Write(line.str());
}
} // namespace Quorvel::Tools
