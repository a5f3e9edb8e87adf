#include "resources-server/src/ParsedRequest.h"

#include <Poco/Exception.h>

namespace Quorvel::Tools
{
ParsedRequest::ParsedRequest(const RequestHead& head, Poco::Net::HTTPServerResponse& response,
                             Poco::Net::StreamSocket& socket,
                             const Poco::Net::SocketAddress& client,
                             const Poco::Net::HTTPServerParams& params)
    : client(client), socket(socket), params(params), answer(response), isSecure(socket.secure())
{
    setMethod(head.method);
    setURI(head.target);
    // A later 1.x is answered as 1.1, the highest this server speaks.
    setVersion(head.minorVersion == 0 ? HTTP_1_0 : HTTP_1_1);
    for (const auto& [name, value] : head.fields)
        add(name, value);
}

const Poco::Net::SocketAddress& ParsedRequest::serverAddress() const
{
    if (server)
        return *server;
    try
    {
        server = socket.address();
    }
    catch (const Poco::Exception&)
    {
        // A connection reset meanwhile has no address; the answer fails on its own.
        server.emplace();
    }
    return *server;
}
} // namespace Quorvel::Tools
