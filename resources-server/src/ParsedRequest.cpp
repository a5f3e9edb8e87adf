#include "resources-server/src/ParsedRequest.h"

#include <Poco/Exception.h>

namespace Quorvel::Tools
{
namespace
{
Poco::Net::SocketAddress AddressOr(Poco::Net::StreamSocket& socket, bool peer)
{
    try
    {
        return peer ? socket.peerAddress() : socket.address();
    }
    catch (const Poco::Exception&)
    {
        // A connection reset meanwhile has no address; the answer fails on its own.
        return {};
    }
}
} // namespace

ParsedRequest::ParsedRequest(const RequestHead& head, Poco::Net::HTTPServerResponse& response,
                             Poco::Net::StreamSocket& socket,
                             const Poco::Net::HTTPServerParams& params)
    : client(AddressOr(socket, true)), server(AddressOr(socket, false)), params(params),
      answer(response), isSecure(socket.secure())
{
    setMethod(head.method);
    setURI(head.target);
    // A later 1.x is answered as 1.1, the highest this server speaks.
    setVersion(head.minorVersion == 0 ? HTTP_1_0 : HTTP_1_1);
    for (const auto& [name, value] : head.fields)
        add(name, value);
}
} // namespace Quorvel::Tools
