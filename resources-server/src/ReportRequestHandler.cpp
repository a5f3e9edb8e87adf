#include "resources-server/src/ReportRequestHandler.h"

#include "updatemanager/release/OutcomeReport.h"

#include <Poco/Net/HTTPRequest.h>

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

HTTPResponse::HTTPStatus Take(ReportInbox& inbox, const RequestHead& head, ExchangeSession& session,
                              const std::string& client, std::string& why)
{
    if (head.method != Poco::Net::HTTPRequest::HTTP_POST)
        return HTTPResponse::HTTP_METHOD_NOT_ALLOWED;
    if (head.chunked || head.contentLength < 0 ||
        head.contentLength > static_cast<int64_t>(UpdateManager::MaximumReportSize))
    {
        why = "no body of at most " + std::to_string(UpdateManager::MaximumReportSize) + " bytes";
        return HTTPResponse::HTTP_REQUESTENTITYTOOLARGE;
    }
    std::string body;
    if (!session.ReadBody(static_cast<size_t>(head.contentLength), body))
    {
        why = "the body ended early";
        return HTTPResponse::HTTP_BAD_REQUEST;
    }
    return StatusOf(inbox.Take(client, body, why));
}
} // namespace

bool IsReportTarget(const std::string& target)
{
    return target.substr(0, target.find('?')) == ReportPath;
}

void AnswerReport(ReportInbox& inbox, const RequestHead& head, ExchangeSession& session,
                  const std::string& client, Poco::Net::HTTPServerResponse& response,
                  std::string& note)
{
    std::string why;
    const HTTPResponse::HTTPStatus status = Take(inbox, head, session, client, why);
    if (!why.empty())
        note = " " + why;
    if (status == HTTPResponse::HTTP_METHOD_NOT_ALLOWED)
        response.set("Allow", "POST");
    response.setStatusAndReason(status);
    // A body not read (or read in part) cannot be told from the next request.
    response.setKeepAlive(false);
    response.setContentLength64(0);
    response.send().flush();
}
} // namespace Quorvel::Tools
