#pragma once

#include "resources-server/src/ConnectionWatch.h"
#include "resources-server/src/ReportInbox.h"
#include "resources-server/src/RequestLog.h"
#include "resources-server/src/ServeSettings.h"

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/StreamSocket.h>

namespace Quorvel::Tools
{
// Reads and answers the requests of one connection with Poco's HTTP message
// classes: the one whose head has arrived and any the client has sent after
// it already. The watch bounds every step, so a client that stops taking the
// answer is cut after the send timeout. Any number of threads at once.
class RequestExchange
{
public:
    // `reports` takes the outcome reports; null: none are taken.
    RequestExchange(const ServeSettings& settings, RequestLog& log, ConnectionWatch& watch,
                    ReportInbox* reports = nullptr);

    // True when the connection stays open for another request; otherwise it
    // has been closed.
    bool Serve(Poco::Net::StreamSocket& socket);

private:
    const ServeSettings& settings;
    RequestLog& log;
    ConnectionWatch& watch;
    ReportInbox* reports;
    Poco::Net::HTTPServerParams::Ptr params;
};
} // namespace Quorvel::Tools
