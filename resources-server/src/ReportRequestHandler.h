#pragma once

#include "resources-server/src/ReportInbox.h"
#include "resources-server/src/RequestLog.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>

namespace Quorvel::Tools
{
// The address updaters post their outcome reports to.
inline constexpr char ReportPath[] = "/api/reports";

// Answers a POST of one report: 204 when it was stored, 413 for a body over
// the report size, 400 for one that is not a report of a known SKU, 429 when
// its address sent too many, 503 when it could not be stored. One log line
// per request, as for the release folder's requests.
class ReportRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    ReportRequestHandler(ReportInbox& inbox, RequestLog& log);
    // Whether a request is for this handler.
    static bool Takes(const Poco::Net::HTTPServerRequest& request);
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;
    bool Complete() const { return complete; }

private:
    ReportInbox& inbox;
    RequestLog& log;
    bool complete = false;
};
} // namespace Quorvel::Tools
