#include "ServeApplication.h"

#include "RequestLog.h"
#include "RequestRouter.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>
#include <openssl/ssl.h>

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

Poco::Net::ServerSocket ServeApplication::MakeSocket() const
{
    if (settings.tlsCertificate.empty())
        return Poco::Net::ServerSocket();
    Poco::Net::initializeSSL();
    // Clients are not asked for certificates; the updater checks the server's.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(
        Poco::Net::Context::TLS_SERVER_USE, settings.tlsKey, settings.tlsCertificate, "",
        Poco::Net::Context::VERIFY_NONE);
    // Without this a key of another certificate is taken, and every
    // handshake fails later instead of the start failing now.
    if (SSL_CTX_check_private_key(context->sslContext()) != 1)
        throw Poco::Net::SSLContextException("the key " + settings.tlsKey +
                                             " is not the key of " + settings.tlsCertificate);
    // TLS 1.2 is the oldest version left enabled.
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                              Poco::Net::Context::PROTO_TLSV1 |
                              Poco::Net::Context::PROTO_TLSV1_1);
    return Poco::Net::SecureServerSocket(context);
}

int ServeApplication::main(const std::vector<std::string>&)
{
    RequestLog log(std::cout);
    try
    {
        Poco::Net::ServerSocket socket = MakeSocket();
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
        log.Write("serving " + settings.folder.string() + " on " +
                  (settings.tlsCertificate.empty() ? "http://" : "https://") +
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
