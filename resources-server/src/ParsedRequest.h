#pragma once

#include "resources-server/src/RequestHead.h"

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <optional>
#include <sstream>

namespace Quorvel::Tools
{
// A request whose head was read and checked by RequestHead, for the
// handlers. Its body is never read: a request that has one is answered and
// its connection closed, so the body cannot pass for another request.
class ParsedRequest : public Poco::Net::HTTPServerRequest
{
public:
    // `client`: the socket's peer, which the caller has asked for already.
    ParsedRequest(const RequestHead& head, Poco::Net::HTTPServerResponse& response,
                  Poco::Net::StreamSocket& socket, const Poco::Net::SocketAddress& client,
                  const Poco::Net::HTTPServerParams& params);

    std::istream& stream() override { return body; }
    const Poco::Net::SocketAddress& clientAddress() const override { return client; }
    // Asked of the system only when a handler wants it.
    const Poco::Net::SocketAddress& serverAddress() const override;
    const Poco::Net::HTTPServerParams& serverParams() const override { return params; }
    Poco::Net::HTTPServerResponse& response() const override { return answer; }
    bool secure() const override { return isSecure; }

private:
    std::istringstream body;
    Poco::Net::SocketAddress client;
    Poco::Net::StreamSocket& socket;
    mutable std::optional<Poco::Net::SocketAddress> server;
    const Poco::Net::HTTPServerParams& params;
    Poco::Net::HTTPServerResponse& answer;
    bool isSecure;
};
} // namespace Quorvel::Tools
