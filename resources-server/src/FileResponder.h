#pragma once

#include "platform/SendableFile.h"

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

// The body of a file answer whose head has been written, for a sender
// other than the answering thread: `count` bytes of the open file from
// `first`.
struct FileBody
{
    Platform::SendableFile file;
    int64_t first = 0;
    int64_t count = 0;
};

// Offered a body; true when it has taken the body to send it itself.
using TakeBody = std::function<bool(FileBody& body)>;

enum class RangeChoice
{
    Whole,          // no usable "Range" field: the whole file, 200
    Partial,        // 206 with `range`
    Unsatisfiable,  // 416 with "Content-Range: bytes */SIZE"
};

// Sends one regular file as the answer, honouring a single-range "Range"
// field. Every answer carries the file's "ETag" and "Last-Modified", and a
// request whose conditions make the body needless or wrong gets 304 or 412
// without one (see EvaluatePreconditions); a range
// is sent only when "If-Range" is absent or names the same file (the strong
// tag exactly, or the date exactly), else the whole file is. Several ranges
// or a field that does not parse are ignored and the whole file is sent, as
// HTTP allows.
class FileResponder
{
public:
    // Returns the number of body bytes sent, which falls short of the
    // announced length when the client stops taking them. The size and tags
    // are those of the file as opened; one not open or not regular is not
    // found. `progress` is called after each part of the body that was sent.
    // A body is first offered to `takeBody` (when given); one it takes is not
    // sent here and counts as none sent.
    static int64_t Send(Platform::SendableFile file, Poco::Net::HTTPServerRequest& request,
                        Poco::Net::HTTPServerResponse& response,
                        const std::function<void()>& progress, const TakeBody& takeBody = {});

    // The strong entity tag of a file of `size` bytes last written at
    // `modifiedNanoseconds` (since 1970), so it stays the same while the
    // file's bytes are left alone (across restarts of the server too) and
    // changes when the file is written again.
    static std::string EntityTag(int64_t size, int64_t modifiedNanoseconds);

    // Whether an "If-Range" value lets a range of the file be sent: an entity
    // tag compares strongly (a weak tag never matches), a date must equal
    // `lastModified` exactly.
    static bool IfRangeMatches(const std::string& ifRange, const std::string& entityTag,
                               const std::string& lastModified);

    static RangeChoice ChooseRange(const std::string& field, int64_t size, ByteRange& range);
};
} // namespace Quorvel::Tools
