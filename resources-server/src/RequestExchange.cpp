#include "resources-server/src/RequestExchange.h"

#include "resources-server/src/ConnectionGate.h"
#include "resources-server/src/ReleaseRequestHandler.h"
#include "resources-server/src/ReportRequestHandler.h"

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

// Tells whether the client has sent more than the request just read.
class ExchangeSession : public Poco::Net::HTTPServerSession
{
public:
    using HTTPServerSession::HTTPServerSession;
    bool HasBuffered() const { return buffered() > 0; }
};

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
                                 ConnectionWatch& watch, ReportInbox* reports)
    : settings(settings), log(log), watch(watch), reports(reports), params(new Poco::Net::HTTPServerParams)
{
    params->setTimeout(Poco::Timespan(settings.sendTimeoutSeconds, 0));
    params->setKeepAlive(true);
    // Never counted down here: a connection waits for its next request
    // without a thread, so it need not make way for others.
    params->setMaxKeepAliveRequests(1);
}

bool RequestExchange::Serve(Poco::Net::StreamSocket& socket)
{
    const std::chrono::seconds headTimeout(settings.headTimeoutSeconds);
    const std::chrono::seconds sendTimeout(settings.sendTimeoutSeconds);
    bool again = false;
    ExchangeSession session(socket, params);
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
            if (reports != nullptr && ReportRequestHandler::Takes(request))
            {
                ReportRequestHandler handler(*reports, log);
                handler.handleRequest(request, response);
                again = response.getKeepAlive() && handler.Complete();
            }
            else
            {
                ReleaseRequestHandler handler(settings, log, [&] { watch.Arm(socket, sendTimeout); });
                handler.handleRequest(request, response);
                again = response.getKeepAlive() && handler.Complete();
            }
            session.setKeepAlive(again);
            // The next request may be here already, in the session's buffer
            // or, over TLS, in a record read with this one; a client that
            // keeps its connection often sends it at once. Any other waits
            // at the gate, without a thread.
        } while (again && (session.HasBuffered() || (socket.secure() && socket.available() > 0) ||
                           ConnectionGate::HeadArrives(socket, NextRequestWait)));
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
        socket = session.detachSocket();
    return again;
}
} // namespace Quorvel::Tools
