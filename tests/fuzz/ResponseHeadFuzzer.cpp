// A response head from the server as the HTTP library parses it, then as the
// transfer reads it for a request that asked from an offset (the input's first
// byte chooses one of a few).
#include "updatemanager/src/ResponseHead.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int64_t Offsets[] = {0, 1, 1000, INT64_MAX - 1};
    const int64_t offset = Offsets[data[0] % 4];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Poco::Net::HTTPResponse response;
    try
    {
        response.read(in);
    }
    catch (const Poco::Exception&)
    {
        return 0; // the library refused the head: the transfer never sees it
    }
    try
    {
        const Quorvel::UpdateManager::ResponseHead head =
            Quorvel::UpdateManager::ReadResponseHead(response, offset);
        // The resume offset in force never leaves the range asked for.
        if (head.accepted && (head.offset < 0 || head.offset > offset))
            std::abort();
    }
    catch (const Poco::Exception&)
    {
        // An unreadable "Content-Length": the transfer's request catches it.
    }
    return 0;
}
