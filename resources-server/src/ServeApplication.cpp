#include "resources-server/src/ServeApplication.h"

#include "resources-server/src/BodyPump.h"
#include "resources-server/src/ConnectionGate.h"
#include "resources-server/src/ConnectionWatch.h"
#include "resources-server/src/DashboardServer.h"
#include "resources-server/src/RequestExchange.h"
#include "resources-server/src/RequestLog.h"
#include "resources-server/src/TimestampRenewal.h"

#include "platform/DescriptorLimit.h"
#include "platform/Processors.h"
#include "platform/StopSignals.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdint>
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
// Each loop evicts the connections idle longest among its own share of the
// waiting room; with small shares a loop would evict a newcomer while another
// holds older ones, so by default a loop has at least this many places.
constexpr size_t LeastShare = 512;

// How many connections may wait for their head, and how many for a thread,
// within the process's descriptor limit: each serving thread may hold a
// connection and a file, the server keeps a few of its own, and the rest
// is shared by connections and the downloads in the `pump`.
ConnectionGate::Limits GateLimits(const ServeSettings& settings, const BodyPump& pump)
{
    const int64_t descriptors = Platform::RaiseDescriptorLimit();
    const int64_t spare =
        std::max<int64_t>(descriptors - 2 * static_cast<int64_t>(settings.threads) - 64, 64);
    ConnectionGate::Limits limits;
    limits.threads = settings.threads;
    limits.headTimeout = std::chrono::seconds(settings.headTimeoutSeconds);
    limits.maxQueued = std::min<size_t>(MaxQueuedConnections, static_cast<size_t>(spare / 8));
    // A queued connection may open a file.
    limits.maxWaiting = static_cast<size_t>(spare) - 2 * limits.maxQueued;
    limits.descriptors = static_cast<size_t>(spare);
    const size_t loops = std::min<size_t>(static_cast<size_t>(Platform::UsableProcessors()),
                                          std::max<size_t>(1, limits.maxWaiting / LeastShare));
    limits.loops = settings.loops > 0 ? settings.loops : static_cast<int>(loops);
    limits.handedOn = [&pump] { return pump.Descriptors(); };
    return limits;
}

// The log line of a connection whose request head did not arrive in time.
std::string LateHeadLine(const std::string& client, double milliseconds)
{
    std::ostringstream line;
    line << Poco::DateTimeFormatter::format(Poco::Timestamp(),
                                            Poco::DateTimeFormat::ISO8601_FRAC_FORMAT)
         << ' ' << client << " \"-\" 408 0 " << std::fixed << std::setprecision(2)
         << milliseconds << "ms request head not complete in time";
    return line.str();
}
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
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                              Poco::Net::Context::PROTO_TLSV1 |
                              Poco::Net::Context::PROTO_TLSV1_1);
    // Bodies are written without blocking from one thread; a renegotiation
    // would make such a write wait for the client's bytes instead.
    SSL_CTX_set_options(context->sslContext(), SSL_OP_NO_RENEGOTIATION);
    return Poco::Net::SecureServerSocket(context);
}

Poco::Net::ServerSocket ServeApplication::ListeningSocket() const
{
    Poco::Net::ServerSocket socket = MakeSocket();
    // Without SO_REUSEPORT, which Poco's default sets: a second server on a
    // busy port must fail rather than silently share the port.
    socket.bind(Poco::Net::SocketAddress(settings.host, settings.port), true, false);
    socket.listen(ListenBacklog);
    return socket;
}

int ServeApplication::main(const std::vector<std::string>&)
{
    // Before any thread starts: a stop that arrives early waits for the
    // orderly stop below.
    Platform::HoldStopSignals();
    RequestLog log(std::cout);
    try
    {
        return Serve(log);
    }
    catch (const Poco::Exception& e)
    {
        std::cerr << "resources-server: cannot serve on " << settings.host << ":" << settings.port
                  << ": " << e.displayText() << std::endl;
    }
    return 1;
}

int ServeApplication::Serve(RequestLog& log)
{
    Poco::Net::ServerSocket socket = ListeningSocket();
    ConnectionWatch watch;
    // Before the gate, so that it outlives every request that reaches it.
    ReportInbox reports(settings.reports, settings.folder,
                        [&log](const std::string& line) { log.Write(line); });
    std::string error;
    const bool takesReports = !settings.reports.file.empty();
    if (takesReports && !reports.Open(error))
    {
        std::cerr << "resources-server: " << error << std::endl;
        return 1;
    }
    ConnectionGate* keptBy = nullptr;  // set once the gate exists
    BodyPump pump(log, std::chrono::seconds(settings.sendTimeoutSeconds),
                  [&](Poco::Net::StreamSocket& connection, std::string& held) {
                      keptBy->TakeBack(connection, std::move(held));
                  });
    RequestExchange exchange(settings, log, watch, &pump, takesReports ? &reports : nullptr);
    const ConnectionGate::Limits limits = GateLimits(settings, pump);
    ConnectionGate gate(
        socket, limits, watch,
        [&](Poco::Net::StreamSocket& connection, std::string& held) {
            return exchange.Serve(connection, held);
        },
        [&](const std::string& client, double milliseconds) {
            log.Write(LateHeadLine(client, milliseconds));
        },
        [&](Poco::Net::StreamSocket& connection, std::string& held) {
            return exchange.AnswerHere(connection, held);
        });
    keptBy = &gate;
    pump.Start();
    // Once every thread runs and before the gate takes a connection: a
    // client that connects at once (the socket listens already) must not
    // have its line logged first.
    gate.Start([&] {
        log.Write("serving " + settings.folder.string() + " on " +
                  (settings.tlsCertificate.empty() ? "http://" : "https://") +
                  socket.address().toString() + " (" + std::to_string(settings.threads) +
                  " threads, " + std::to_string(limits.loops) + " loops, " +
                  std::to_string(limits.maxWaiting) + " waiting connections)");
    });
    const int status = RunUntilStopped(log);
    gate.Stop();
    // After the gate: no thread hands it a body any more.
    pump.Stop();
    if (status == 0)
        log.Write("stopped");
    return status;
}

// After the serving line, which scripts wait for first.
int ServeApplication::RunUntilStopped(RequestLog& log)
{
    std::string error;
    TimestampRenewal renewal(settings.folder.string(), settings.timestampKey,
                             settings.timestampValidSeconds,
                             [&log](const std::string& line) { log.Write(line); });
    if (!settings.timestampKey.empty() && !renewal.Start(error))
        log.Write("timestamp renewal not started: " + error);
    DashboardServer dashboard(settings.dashboard, settings.folder, settings.reports.file,
                              [&log](const std::string& line) { log.Write(line); });
    if (settings.dashboard.port >= 0 && !dashboard.Start(error))
    {
        std::cerr << "resources-server: " << error << std::endl;
        renewal.Stop();
        return 1;
    }
    waitForTerminationRequest();
    dashboard.Stop();
    renewal.Stop();
    return 0;
}
} // namespace Quorvel::Tools
