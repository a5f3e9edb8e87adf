#pragma once

#include "resources-server/src/ConnectionGate.h"
#include "resources-server/src/ConnectionWatch.h"
#include "resources-server/src/FileResponder.h"
#include "resources-server/src/ReportInbox.h"
#include "resources-server/src/RequestHead.h"
#include "resources-server/src/RequestLog.h"
#include "resources-server/src/ServeSettings.h"

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/StreamSocket.h>

#include <string>

namespace Quorvel::Tools
{
class BodyPump;
class ExchangeSession;
class PrefixedSocketImpl;

// Reads and answers the requests of one connection: the one whose head has
// arrived and any the client has sent after it already. Heads are read and
// checked by RequestHead, answers written with Poco's HTTP message classes,
// and every request gets one log line. The watch bounds every step, so a
// client that stops taking the answer is cut after the send timeout. Over
// plain HTTP a file's body longer than one part goes to the pump, which
// writes the request's log line when it ends. Any number of threads at once.
class RequestExchange
{
public:
    // Without a `pump` every body is sent by the thread that answers;
    // `reports` takes the outcome reports (null: none are taken).
    RequestExchange(const ServeSettings& settings, RequestLog& log, ConnectionWatch& watch,
                    BodyPump* pump = nullptr, ReportInbox* reports = nullptr);

    // Starts with the bytes `held` already taken from the connection. True
    // when the connection stays open for another request, whose first bytes
    // are then left in `held`; otherwise it has been closed.
    bool Serve(Poco::Net::StreamSocket& socket, std::string& held);
    // Answers the one request whose whole head starts `held` when it needs
    // nothing more of the client (GET or HEAD without a body, over plain
    // HTTP, not a report, with a pump), on a socket that does not block and
    // is not watched: what the connection does not take at once goes to
    // the pump, before any file body. Elsewhere leaves both untouched.
    ConnectionGate::Answered AnswerHere(Poco::Net::StreamSocket& socket, std::string& held);

private:
    enum class Next
    {
        Close,
        Again,    // the connection may carry another request
        Pumping,  // the body and connection are the pump's
    };
    struct Pumped;

    // Answers `head`, or refuses it with the status `refusal` when that is
    // not 0. `here`: on a loop, where nothing may wait.
    Next Answer(ExchangeSession& session, Poco::Net::StreamSocket& socket,
                const RequestHead& head, int refusal, Pumped& pumped, bool here);
    // Whether what the session did not send goes to the pump, with the
    // body it took if any; it then writes the log line.
    static bool Pumps(ExchangeSession& session, const Pumped& pumped, bool headSent,
                      std::string& unsent);
    // After the last request: false when the connection was closed or went
    // to the pump, else its next bytes are in `held`.
    bool Finish(ExchangeSession& session, PrefixedSocketImpl& prefixed,
                Poco::Net::StreamSocket& socket, Next next, Pumped& pumped, std::string& held);
    // What the handler offers a body to: the pump, through `pumped`.
    TakeBody TakerFor(Pumped& pumped) const;

    const ServeSettings& settings;
    RequestLog& log;
    ConnectionWatch& watch;
    BodyPump* pump;
    ReportInbox* reports;
    Poco::Net::HTTPServerParams::Ptr params;
};
} // namespace Quorvel::Tools
