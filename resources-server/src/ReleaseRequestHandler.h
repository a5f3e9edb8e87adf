#pragma once

#include "resources-server/src/ReleaseLayout.h"
#include "resources-server/src/ServeSettings.h"

#include <Poco/Net/HTTPRequestHandler.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// Answers one request against the release folder: resources requests from
// the merged stored answers, any other path as a file of the folder. Paths
// are decoded before they are checked, and a segment that starts with '.' or
// a file that resolves outside the folder is not found.
class ReleaseRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
    // `progress` is called whenever part of a file has reached the client.
    ReleaseRequestHandler(const ServeSettings& settings, std::function<void()> progress);
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;
    // After handleRequest: what the request's log line adds, " channel=beta".
    const std::string& Note() const { return note; }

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
    const std::function<void()> progress;
    std::string note;
};
} // namespace Quorvel::Tools
