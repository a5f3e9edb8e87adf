#pragma once

// A plain HTTP GET (or other method) on loopback with the target sent
// exactly as given, so tests can send encoded and hostile paths.

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <cstdint>
#include <map>
#include <string>

namespace Quorvel::Testing
{
struct Fetched
{
    int status = 0;
    Poco::Net::HTTPResponse head;
    std::string body;
    // The body's read failed (timed out or reset) rather than ended: a short
    // body is then the client's doing, not the server's.
    bool readFailed = false;
};

inline Fetched Fetch(uint16_t port, const std::string& target,
                     const std::map<std::string, std::string>& fields = {},
                     const std::string& method = Poco::Net::HTTPRequest::HTTP_GET)
{
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPRequest::HTTP_1_1);
    for (const auto& field : fields)
        request.set(field.first, field.second);
    session.sendRequest(request);
    Fetched fetched;
    std::istream& body = session.receiveResponse(fetched.head);
    fetched.status = fetched.head.getStatus();
    Poco::StreamCopier::copyToString(body, fetched.body);
    fetched.readFailed = body.bad();
    return fetched;
}
} // namespace Quorvel::Testing
