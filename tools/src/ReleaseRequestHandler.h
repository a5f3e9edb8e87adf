#pragma once

#include "ReleaseLayout.h"
#include "RequestLog.h"
#include "ServeSettings.h"

#include <Poco/Net/HTTPRequestHandler.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// Answers one request against the release folder: resources requests from
// the merged stored answers, any other path as a file of the folder. Paths
// are decoded before they are checked, and a segment that starts with '.' or
// a file that resolves outside the folder is not found. Writes one log line
// per request.
class ReleaseRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    ReleaseRequestHandler(const ServeSettings& settings, RequestLog& log);
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    int64_t Answer(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    int64_t AnswerResources(const std::vector<std::string>& segments,
                            Poco::Net::HTTPServerRequest& request,
                            Poco::Net::HTTPServerResponse& response);
    int64_t AnswerFile(const std::vector<std::string>& segments,
                       Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response);

    const ServeSettings& settings;
    const ReleaseLayout layout;
    RequestLog& log;
    std::string note;  // added to the log line
};
} // namespace Quorvel::Tools
