#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace Poco::Net
{
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace Quorvel::Tools
{
// A byte range of a file, both ends included.
struct ByteRange
{
    int64_t first = 0;
    int64_t last = -1;
};

enum class RangeChoice
{
    Whole,          // no usable "Range" field: the whole file, 200
    Partial,        // 206 with `range`
    Unsatisfiable,  // 416 with "Content-Range: bytes */SIZE"
};

// Sends one regular file as the answer, honouring a single-range "Range"
// field (and "If-Range" against the file's date). Several ranges or a field
// that does not parse are ignored and the whole file is sent, as HTTP allows.
class FileResponder
{
public:
    // Returns the number of body bytes sent, which falls short of the
    // announced length when the client stops taking them. The size is that
    // of the file as opened, whatever happens to the path meanwhile.
    // `progress` is called after each part of the body that was sent.
    static int64_t Send(const boost::filesystem::path& file, Poco::Net::HTTPServerRequest& request,
                        Poco::Net::HTTPServerResponse& response,
                        const std::function<void()>& progress);

    static RangeChoice ChooseRange(const std::string& field, int64_t size, ByteRange& range);
};
} // namespace Quorvel::Tools
