#pragma once

#include <cstdint>
#include <string>

namespace Poco::Net
{
class HTTPResponse;
}

namespace Quorvel::UpdateManager
{
// What a response head says about the answer to a GET that asked from
// byte `offset`. Pure: no I/O, no log.
struct ResponseHead
{
    int status = 0;
    // A redirect status with a "Location": the other fields are then not read.
    bool redirect = false;
    std::string location;
    // The body is the resource, or the part of it that was asked for; a 416
    // whose total equals the offset counts, with an empty body.
    bool accepted = false;
    // -1 when the head announces no length; for a 416, what the offset
    // leaves of the resource.
    int64_t contentLength = -1;
    // The resume offset in force: 0 once a ranged request was answered with
    // the whole resource (200).
    int64_t offset = 0;
    // For "If-Range": the ETag unless weak, else the Last-Modified date.
    std::string validator;
    // From "Content-Range" (206 and 416), -1 when absent or unreadable; for a
    // 200 answer the resource size is its length.
    int64_t rangeStart = -1;
    int64_t resourceSize = -1;
    // A 416's "Content-Range" value whose total cannot be read; "" otherwise.
    std::string badContentRange;
    // A "Content-Length" that is negative or whose end (offset + length) no
    // 64-bit count can name; "" otherwise. The answer is then refused and its
    // length unknown.
    std::string badContentLength;
    // From "Content-Disposition" of an accepted answer; "" when it names none.
    std::string extension;
};

ResponseHead ReadResponseHead(const Poco::Net::HTTPResponse& response, int64_t offset);
} // namespace Quorvel::UpdateManager
