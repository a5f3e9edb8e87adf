#include "resources-server/src/RequestExchange.h"

#include "resources-server/src/ConnectionGate.h"
#include "resources-server/src/PendingHeads.h"
#include "resources-server/src/PrefixedSocket.h"
#include "resources-server/src/ReleaseRequestHandler.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponseImpl.h>
#include <Poco/Net/HTTPServerSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Timestamp.h>

#include <chrono>

using Poco::Net::HTTPResponse;

namespace Quorvel::Tools
{
namespace
{
// How long a thread that has answered waits for the connection's next request.
const Poco::Timespan NextRequestWait(0, 100000);

// Whether this thread serves the connection's next request at once: when
// its whole head is here already. Bytes the session read past the request
// go back in front of the held ones; the start of a head goes back to the
// gate with them, to wait there without a thread.
bool NextHeadHere(Poco::Net::HTTPServerSession& session, PrefixedSocketImpl& prefixed,
                  Poco::Net::StreamSocket& socket)
{
    Poco::Buffer<char> rest(0);
    session.drainBuffer(rest);
    prefixed.PutBack(std::string(rest.begin(), rest.size()));
    const std::string& held = prefixed.Held();
    if (!held.empty())
        return PendingHeads::HasHeadEnd(held.data(), static_cast<int>(held.size()));
    // Over TLS the gate reads what is decrypted already, the system cannot tell.
    return ConnectionGate::HeadArrives(socket, NextRequestWait);
}

void SendBadRequest(Poco::Net::HTTPServerSession& session)
{
    try
    {
        Poco::Net::HTTPServerResponseImpl response(session);
        response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
        response.setStatusAndReason(HTTPResponse::HTTP_BAD_REQUEST);
        response.setKeepAlive(false);
        response.send();
    }
    catch (const Poco::Exception&)
    {
        // The client is gone.
    }
}
} // namespace

RequestExchange::RequestExchange(const ServeSettings& settings, RequestLog& log,
                                 ConnectionWatch& watch)
    : settings(settings), log(log), watch(watch), params(new Poco::Net::HTTPServerParams)
{
    params->setTimeout(Poco::Timespan(settings.sendTimeoutSeconds, 0));
    params->setKeepAlive(true);
    // Never counted down here: a connection waits for its next request
    // without a thread, so it need not make way for others.
    params->setMaxKeepAliveRequests(1);
}

bool RequestExchange::Serve(Poco::Net::StreamSocket& socket, std::string& held)
{
    const std::chrono::seconds headTimeout(settings.headTimeoutSeconds);
    const std::chrono::seconds sendTimeout(settings.sendTimeoutSeconds);
    bool again = false;
    // Owned by the session's socket, which lives as long as the session.
    auto* prefixed = new PrefixedSocketImpl(socket, std::move(held));
    Poco::Net::HTTPServerSession session(Poco::Net::StreamSocket(prefixed), params);
    try
    {
        do
        {
            watch.Arm(socket, headTimeout);
            Poco::Net::HTTPServerResponseImpl response(session);
            Poco::Net::HTTPServerRequestImpl request(response, session, params);
            watch.Arm(socket, sendTimeout);
            response.setDate(Poco::Timestamp());
            response.setVersion(request.getVersion());
            // A body the handler does not read would be taken for the next request.
            const bool hasBody =
                request.getContentLength64() > 0 || request.getChunkedTransferEncoding();
            response.setKeepAlive(request.getKeepAlive() && !hasBody);
            ReleaseRequestHandler handler(settings, log, [&] { watch.Arm(socket, sendTimeout); });
            handler.handleRequest(request, response);
            again = response.getKeepAlive() && handler.Complete();
            session.setKeepAlive(again);
            // A client that keeps its connection often sends the next
            // request at once.
        } while (again && NextHeadHere(session, *prefixed, socket));
    }
    catch (const Poco::Net::NoMessageException&)
    {
        again = false;  // closed before a request
    }
    catch (const Poco::Net::MessageException&)
    {
        again = false;
        SendBadRequest(session);
    }
    catch (const Poco::Exception&)
    {
        again = false;  // the connection failed or was cut
    }
    // Before the socket is closed, so the watch cannot reach a reused descriptor.
    watch.Disarm(socket);
    if (again)
    {
        held = prefixed->TakeHeld();
        session.detachSocket();
    }
    return again;
}
} // namespace Quorvel::Tools
