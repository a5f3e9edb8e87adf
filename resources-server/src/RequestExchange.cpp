#include "resources-server/src/RequestExchange.h"

#include "resources-server/src/BodyPump.h"
#include "resources-server/src/ConnectionGate.h"
#include "resources-server/src/ExchangeSession.h"
#include "resources-server/src/ParsedRequest.h"
#include "resources-server/src/PendingHeads.h"
#include "resources-server/src/PrefixedSocket.h"
#include "resources-server/src/ReleaseRequestHandler.h"
#include "resources-server/src/ReportRequestHandler.h"
#include "resources-server/src/RequestHead.h"

#include <Poco/Net/HTTPServerResponseImpl.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>

#include <chrono>
#include <ostream>
#include <streambuf>
#include <string_view>

using Poco::Net::HTTPResponse;

namespace Quorvel::Tools
{
namespace
{
// How long a thread that has answered waits for the connection's next request.
const Poco::Timespan NextRequestWait(0, 100000);
// A body no longer than this goes out with its head, from the answering
// thread: the system takes it whole at once.
constexpr int64_t OnePart = 65536;

// What the log line of a request tells of its answer, taken before the
// answer's last buffered bytes go out.
struct Outcome
{
    int status = 0;
    int64_t announced = 0;  // body bytes
    int64_t headBytes = 0;
    bool keepAlive = false;
};

// Whether this thread serves the connection's next request at once: when
// its whole head is here already. Bytes the session read past the request
// go back in front of the held ones; the start of a head goes back to the
// gate with them, to wait there without a thread.
ConnectionGate::Arrival NextHead(ExchangeSession& session, PrefixedSocketImpl& prefixed,
                                 Poco::Net::StreamSocket& socket)
{
    prefixed.PutBack(session.TakeUnread());
    const std::string& held = prefixed.Held();
    if (!held.empty())
        return PendingHeads::HasHeadEnd(held.data(), static_cast<int>(held.size()))
                   ? ConnectionGate::Arrival::Head
                   : ConnectionGate::Arrival::Later;
    // Over TLS the gate reads what is decrypted already, the system cannot tell.
    std::string taken;
    const auto arrival = ConnectionGate::NextArrival(socket, NextRequestWait, taken);
    prefixed.PutBack(taken);
    return arrival;
}

// Whether the next head is held whole, so reading it cannot wait on the client.
bool HoldsWholeHead(const PrefixedSocketImpl& prefixed)
{
    const size_t end = RequestHead::EndOf(prefixed.Held());
    return end != std::string::npos && end <= PendingHeads::MaxHeadBytes;
}

// A request answered from what has arrived, never waiting on the client.
bool NeedsNothingMore(const RequestHead& head)
{
    return (head.method == Poco::Net::HTTPRequest::HTTP_GET ||
            head.method == Poco::Net::HTTPRequest::HTTP_HEAD) &&
           head.contentLength <= 0 && !head.chunked;
}

// Counts what is written, a piece at a time: Poco's counting stream takes
// each byte through a call of its own.
class ByteCount : public std::streambuf
{
public:
    int64_t Count() const { return count; }

protected:
    std::streamsize xsputn(const char*, std::streamsize size) override
    {
        count += size;
        return size;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++count;
        return traits_type::not_eof(c);
    }

private:
    int64_t count = 0;
};

// The status a head read so is refused with, or 0 once it is parsed into `head`.
int RefusalOf(ExchangeSession::Read read, const std::string& text, RequestHead& head)
{
    if (read == ExchangeSession::Read::TooLarge)
        return static_cast<int>(HTTPResponse::HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE);
    return RequestHead::Parse(text, head);
}

Outcome OutcomeOf(const Poco::Net::HTTPServerResponseImpl& response, bool headRequest)
{
    Outcome outcome;
    outcome.status = static_cast<int>(response.getStatus());
    outcome.keepAlive = response.getKeepAlive();
    if (!response.sent())
        return outcome;
    ByteCount bytes;
    std::ostream counter(&bytes);
    response.write(counter);
    outcome.headBytes = bytes.Count();
    const bool noBody = headRequest || outcome.status == HTTPResponse::HTTP_NOT_MODIFIED;
    outcome.announced = noBody ? 0 : std::max<int64_t>(0, response.getContentLength64());
    return outcome;
}

void Refuse(Poco::Net::HTTPServerResponseImpl& response, int status)
{
    const auto code = static_cast<HTTPResponse::HTTPStatus>(status);
    const std::string body = HTTPResponse::getReasonForStatus(code) + "\n";
    response.setStatusAndReason(code);
    // What follows a head that cannot be read cannot be framed either.
    response.setKeepAlive(false);
    response.setContentType("text/plain");
    response.setContentLength64(static_cast<int64_t>(body.size()));
    response.send() << body << std::flush;
}

// The client's address, asked of the system once a request.
struct Peer
{
    Poco::Net::SocketAddress address;
    std::string host = "-";  // reset meanwhile
};

Peer PeerOf(Poco::Net::StreamSocket& socket)
{
    Peer peer;
    try
    {
        peer.address = socket.peerAddress();
        peer.host = peer.address.host().toString();
    }
    catch (const Poco::Exception&)
    {
        // The answer fails on its own; the log line says "-".
    }
    return peer;
}
} // namespace

// A body taken for the pump, with what its log line and connection need.
struct RequestExchange::Pumped
{
    bool taken = false;
    BodyPump::Transfer transfer;
};

RequestExchange::RequestExchange(const ServeSettings& settings, RequestLog& log,
                                 ConnectionWatch& watch, BodyPump* pump, ReportInbox* reports)
    : settings(settings),
      log(log),
      watch(watch),
      pump(pump),
      reports(reports),
      params(new Poco::Net::HTTPServerParams)
{
    params->setTimeout(Poco::Timespan(settings.sendTimeoutSeconds, 0));
    params->setKeepAlive(true);
}

bool RequestExchange::Serve(Poco::Net::StreamSocket& socket, std::string& held)
{
    const std::chrono::seconds headTimeout(settings.headTimeoutSeconds);
    Next next = Next::Close;
    auto arrival = ConnectionGate::Arrival::Later;
    Pumped pumped;
    // Owned by the session's socket, which lives as long as the session.
    auto* prefixed = new PrefixedSocketImpl(socket, std::move(held));
    ExchangeSession session(Poco::Net::StreamSocket(prefixed), params);
    try
    {
        do
        {
            // A held head needs no deadline of its own: its answer's is set
            // next, and each setting takes the watch's lock.
            if (!HoldsWholeHead(*prefixed))
                watch.Arm(socket, headTimeout);
            std::string text;
            const ExchangeSession::Read read = session.ReadHead(text);
            RequestHead head;
            if (read == ExchangeSession::Read::Closed)
                next = Next::Close;
            else
                next = Answer(session, socket, head, RefusalOf(read, text, head), pumped, false);
            session.setKeepAlive(next == Next::Again);
            // A client that keeps its connection often sends the next
            // request at once; one that has closed it needs no gate.
            if (next == Next::Again)
                arrival = NextHead(session, *prefixed, socket);
            if (arrival == ConnectionGate::Arrival::Closed)
                next = Next::Close;
        } while (next == Next::Again && arrival == ConnectionGate::Arrival::Head);
    }
    catch (const Poco::Exception&)
    {
        next = Next::Close;  // the connection failed, was cut or fell silent
    }
    // Before the socket is closed, so the watch cannot reach a reused descriptor.
    watch.Disarm(socket);
    return Finish(session, *prefixed, socket, next, pumped, held);
}

bool RequestExchange::Finish(ExchangeSession& session, PrefixedSocketImpl& prefixed,
                             Poco::Net::StreamSocket& socket, Next next, Pumped& pumped,
                             std::string& held)
{
    if (next == Next::Close)
        return false;
    prefixed.PutBack(session.TakeUnread());
    held = prefixed.TakeHeld();
    session.detachSocket();
    if (next == Next::Again)
        return true;
    pumped.transfer.socket = socket;
    pumped.transfer.held = std::move(held);
    if (!pump->Take(pumped.transfer))
        socket.close();  // stopping: cut like any other transfer
    return false;
}

ConnectionGate::Answered RequestExchange::AnswerHere(Poco::Net::StreamSocket& socket,
                                                     std::string& held)
{
    const size_t end = RequestHead::EndOf(held);
    RequestHead head;
    if (pump == nullptr || socket.secure() || end == std::string::npos ||
        end > PendingHeads::MaxHeadBytes ||
        RequestHead::Parse(std::string_view(held).substr(0, end), head) != 0 ||
        !NeedsNothingMore(head) || (reports != nullptr && IsReportTarget(head.target)))
        return ConnectionGate::Answered::Elsewhere;
    Next next = Next::Close;
    Pumped pumped;
    // Owned by the session's socket, which lives as long as the session.
    auto* prefixed = new PrefixedSocketImpl(socket, std::move(held));
    ExchangeSession session(Poco::Net::StreamSocket(prefixed), params);
    session.KeepUnsent();
    try
    {
        std::string text;
        // Held whole, so reading it does not touch the connection; it was
        // parsed above already.
        if (session.ReadHead(text) == ExchangeSession::Read::Head)
            next = Answer(session, socket, head, 0, pumped, true);
        session.setKeepAlive(next == Next::Again);
    }
    catch (const Poco::Exception&)
    {
        next = Next::Close;  // the connection failed
    }
    return Finish(session, *prefixed, socket, next, pumped, held) ? ConnectionGate::Answered::Kept
                                                                  : ConnectionGate::Answered::Gone;
}

RequestExchange::Next RequestExchange::Answer(ExchangeSession& session,
                                              Poco::Net::StreamSocket& socket,
                                              const RequestHead& head, int refusal,
                                              Pumped& pumped, bool here)
{
    const Poco::Timestamp start;
    const std::chrono::seconds sendTimeout(settings.sendTimeoutSeconds);
    if (!here)
        watch.Arm(socket, sendTimeout);
    const int64_t before = session.Written();
    Outcome outcome;
    std::string note;
    const Peer peer = PeerOf(socket);
    {
        Poco::Net::HTTPServerResponseImpl response(session);
        response.setDate(Poco::Timestamp());
        response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
        if (refusal != 0)
            Refuse(response, refusal);
        else if (reports != nullptr && IsReportTarget(head.target))
            AnswerReport(*reports, head, session, peer.host, response, note);
        else
        {
            ParsedRequest request(head, response, socket, peer.address, *params);
            // A body the handler does not read would be taken for the next request.
            response.setKeepAlive(request.getKeepAlive() && head.contentLength <= 0 &&
                                  !head.chunked);
            ReleaseRequestHandler handler(
                settings, [&] { if (!here) watch.Arm(socket, sendTimeout); }, TakerFor(pumped));
            handler.handleRequest(request, response);
            note = handler.Note();
        }
        outcome = OutcomeOf(response, head.method == Poco::Net::HTTPRequest::HTTP_HEAD);
    }  // the answer's last buffered bytes reach the session here
    session.Flush();
    const int64_t sent = session.Written() - before;
    const int64_t body = std::max<int64_t>(0, sent - outcome.headBytes);
    RequestLog::Entry entry{peer.host, head.requestLine, outcome.status, body, 0, note};
    std::string unsent;
    if (Pumps(session, pumped, outcome.headBytes > 0 && sent == outcome.headBytes, unsent))
    {
        // The log line is the pump's, once the body has gone.
        pumped.transfer.front = std::move(unsent);
        pumped.transfer.frontHead = std::max<int64_t>(0, outcome.headBytes - sent);
        pumped.transfer.entry = std::move(entry);
        pumped.transfer.start = start;
        pumped.transfer.keepAlive = refusal == 0 && outcome.keepAlive;
        return Next::Pumping;
    }
    const bool complete = outcome.headBytes > 0 && body == outcome.announced;
    if (!complete)
        entry.note += " cut, announced " + std::to_string(outcome.announced);
    entry.milliseconds = start.elapsed() / 1000.0;
    log.Write(entry);
    return refusal == 0 && outcome.keepAlive && complete ? Next::Again : Next::Close;
}

bool RequestExchange::Pumps(ExchangeSession& session, const Pumped& pumped, bool headSent,
                            std::string& unsent)
{
    unsent = session.TakeUnsent();
    if (session.Failed())
        return false;
    return unsent.empty() ? pumped.taken && headSent : true;
}

TakeBody RequestExchange::TakerFor(Pumped& pumped) const
{
    if (pump == nullptr)
        return {};
    return [&pumped](FileBody& body) {
        if (body.count <= OnePart)
            return false;
        pumped.transfer.body = std::move(body);
        pumped.taken = true;
        return true;
    };
}
} // namespace Quorvel::Tools
