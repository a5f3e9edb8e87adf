#include "ServeApplication.h"

#include "ConnectionGate.h"
#include "ConnectionWatch.h"
#include "RequestExchange.h"
#include "RequestLog.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>

namespace Quorvel::Tools
{
namespace
{
// Many clients may connect at the same moment; the kernel keeps them waiting
// until the gate takes them.
constexpr int ListenBacklog = 1024;
constexpr size_t MaxQueuedConnections = 4096;
constexpr size_t MaxWaitingConnections = 8192;
} // namespace

ServeApplication::ServeApplication(ServeSettings settings) : settings(std::move(settings)) {}

int ServeApplication::main(const std::vector<std::string>&)
{
    RequestLog log(std::cout);
    try
    {
        Poco::Net::ServerSocket socket;
        // Without SO_REUSEPORT, which Poco's default sets: a second server on a
        // busy port must fail rather than silently share the port.
        socket.bind(Poco::Net::SocketAddress(settings.host, settings.port), true, false);
        socket.listen(ListenBacklog);
        ConnectionWatch watch;
        RequestExchange exchange(settings, log, watch);
        ConnectionGate::Limits limits;
        limits.threads = settings.threads;
        limits.headTimeout = std::chrono::seconds(settings.headTimeoutSeconds);
        limits.maxQueued = MaxQueuedConnections;
        limits.maxWaiting = MaxWaitingConnections;
        ConnectionGate gate(
            socket, limits, watch,
            [&](Poco::Net::StreamSocket& connection) { return exchange.Serve(connection); },
            [&](const std::string& client, double milliseconds) {
                std::ostringstream line;
                line << Poco::DateTimeFormatter::format(Poco::Timestamp(),
                                                        Poco::DateTimeFormat::ISO8601_FRAC_FORMAT)
                     << ' ' << client << " \"-\" 408 0 " << std::fixed << std::setprecision(2)
                     << milliseconds << "ms request head not complete in time";
                log.Write(line.str());
            });
        gate.Start();
        log.Write("serving " + settings.folder.string() + " on http://" +
                  socket.address().toString() + " (" + std::to_string(settings.threads) +
                  " threads)");
        waitForTerminationRequest();
        gate.Stop();
        log.Write("stopped");
        return 0;
    }
    catch (const Poco::Exception& e)
    {
        std::cerr << "resources-server: cannot serve on " << settings.host << ":" << settings.port
                  << ": " << e.displayText() << std::endl;
    }
    return 1;
}
} // namespace Quorvel::Tools
