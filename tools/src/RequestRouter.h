#pragma once

#include "RequestLog.h"
#include "ServeSettings.h"

#include <Poco/Net/HTTPRequestHandlerFactory.h>

namespace Quorvel::Tools
{
// Hands every request of the server to a fresh ReleaseRequestHandler. The
// settings and the log must outlive the server.
class RequestRouter : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    RequestRouter(const ServeSettings& settings, RequestLog& log);
    Poco::Net::HTTPRequestHandler* createRequestHandler(
        const Poco::Net::HTTPServerRequest& request) override;

private:
    const ServeSettings& settings;
    RequestLog& log;
};
} // namespace Quorvel::Tools
