#pragma once

#include <ctime>
#include <string>

namespace Poco::Net
{
class HTTPRequest;
} // namespace Poco::Net

namespace Quorvel::Tools
{
enum class Precondition
{
    Proceed,      // answer as usual
    NotModified,  // 304: the client's copy is current
    Failed,       // 412: the client asked for another version
};

// The conditional fields of a GET or HEAD request against an entity with
// the strong tag `entityTag` and modification time `modified` (-1 when it
// has none), in the order HTTP sets: If-Match, else If-Unmodified-Since;
// then If-None-Match, else If-Modified-Since. If-Match compares strongly,
// If-None-Match weakly; a date that does not parse is ignored.
Precondition EvaluatePreconditions(const Poco::Net::HTTPRequest& request,
                                   const std::string& entityTag, std::time_t modified);
} // namespace Quorvel::Tools
