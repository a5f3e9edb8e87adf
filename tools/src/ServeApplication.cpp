#include "ServeApplication.h"

#include "RequestLog.h"
#include "RequestRouter.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include <iostream>
#include <utility>

namespace Quorvel::Tools
{
namespace
{
// Many clients may connect at the same moment; the kernel keeps them waiting
// until the acceptor thread takes them.
constexpr int ListenBacklog = 1024;
constexpr int MaxQueuedConnections = 4096;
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
        Poco::ThreadPool pool(2, settings.threads);
        auto* params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(settings.threads);
        params->setMaxQueued(MaxQueuedConnections);
        params->setTimeout(Poco::Timespan(30, 0));
        params->setKeepAliveTimeout(Poco::Timespan(5, 0));
        // Bounded so that waiting connections get a thread in their turn.
        params->setMaxKeepAliveRequests(100);
        Poco::Net::HTTPServer server(new RequestRouter(settings, log), pool, socket, params);
        server.start();
        log.Write("serving " + settings.folder.string() + " on http://" +
                  socket.address().toString() + " (" + std::to_string(settings.threads) +
                  " threads)");
        waitForTerminationRequest();
        // Transfers still running are cut; their clients resume with "Range".
        server.stopAll(true);
        pool.joinAll();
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
