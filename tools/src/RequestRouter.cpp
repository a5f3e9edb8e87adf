/*
 * Makes a new handler for each request; by Poco's factory contract, the caller takes ownership and
 * deletes it.
 */
#include "RequestRouter.h"

#include "ReleaseRequestHandler.h"

namespace Quorvel::Tools
{
RequestRouter::RequestRouter(const ServeSettings& settings, RequestLog& log)
    : settings(settings), log(log)
{
}

Poco::Net::HTTPRequestHandler* RequestRouter::createRequestHandler(
    const Poco::Net::HTTPServerRequest&)
{
    return new ReleaseRequestHandler(settings, log);
}
} // namespace Quorvel::Tools
