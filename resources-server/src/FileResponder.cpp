#include "resources-server/src/FileResponder.h"

#include "resources-server/src/Preconditions.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Timestamp.h>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <sstream>

using Poco::Net::HTTPResponse;

namespace Quorvel::Tools
{
namespace
{
constexpr int64_t UnknownNumber = -1;

// Decimal digits only, at most 18 of them, so the value fits with room to add.
int64_t ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return UnknownNumber;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return UnknownNumber;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Whole seconds, rounded down also before 1970.
std::time_t ModifiedSeconds(int64_t nanoseconds)
{
    constexpr int64_t PerSecond = 1000000000;
    const int64_t seconds = nanoseconds / PerSecond;
    return static_cast<std::time_t>(nanoseconds % PerSecond < 0 ? seconds - 1 : seconds);
}

std::string HttpDate(std::time_t seconds)
{
    if (seconds < 0)
        return "";
    return Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(seconds),
                                           Poco::DateTimeFormat::HTTP_FORMAT);
}

// 304 or 412: the fields already set, no body.
int64_t SendWithoutBody(Poco::Net::HTTPServerResponse& response, Precondition precondition)
{
    if (precondition == Precondition::NotModified)
        response.setStatusAndReason(HTTPResponse::HTTP_NOT_MODIFIED);
    else
    {
        response.setStatusAndReason(HTTPResponse::HTTP_PRECONDITION_FAILED);
        response.setContentLength64(0);
    }
    response.send();
    return 0;
}

// The bytes sent: each part is flushed, so what the stream took has reached
// the system.
int64_t CopyBody(const Platform::SendableFile& file, std::ostream& out, int64_t first,
                 int64_t count, const std::function<void()>& progress)
{
    char buffer[65536];
    int64_t sent = 0;
    while (sent < count && out)
    {
        const int64_t got =
            file.Read(first + sent, buffer, std::min<int64_t>(count - sent, sizeof buffer));
        if (got <= 0)
            break;
        out.write(buffer, static_cast<std::streamsize>(got));
        out.flush();
        if (!out)
            break;
        sent += got;
        progress();
    }
    return sent;
}
} // namespace

std::string FileResponder::EntityTag(int64_t size, int64_t modifiedNanoseconds)
{
    std::ostringstream tag;
    tag << "\"" << std::hex << size << "-" << static_cast<uint64_t>(modifiedNanoseconds) << "\"";
    return tag.str();
}

bool FileResponder::IfRangeMatches(const std::string& ifRange, const std::string& entityTag,
                                   const std::string& lastModified)
{
    const std::string value = boost::trim_copy(ifRange);
    if (boost::starts_with(value, "W/"))
        return false;
    if (boost::starts_with(value, "\""))
        return !entityTag.empty() && value == entityTag;
    return !lastModified.empty() && value == lastModified;
}

RangeChoice FileResponder::ChooseRange(const std::string& field, int64_t size, ByteRange& range)
{
    std::string bounds = boost::trim_copy(field);
    if (!boost::istarts_with(bounds, "bytes="))
        return RangeChoice::Whole;
    bounds = boost::trim_copy(bounds.substr(6));
    const size_t dash = bounds.find('-');
    if (dash == std::string::npos || bounds.find(',') != std::string::npos)
        return RangeChoice::Whole;
    const std::string firstText = boost::trim_copy(bounds.substr(0, dash));
    const std::string lastText = boost::trim_copy(bounds.substr(dash + 1));
    if (firstText.empty())
    {
        const int64_t suffix = ParseNumber(lastText);
        if (suffix == UnknownNumber)
            return RangeChoice::Whole;
        if (suffix == 0 || size == 0)
            return RangeChoice::Unsatisfiable;
        range = {std::max<int64_t>(0, size - suffix), size - 1};
        return RangeChoice::Partial;
    }
    const int64_t first = ParseNumber(firstText);
    const int64_t last = lastText.empty() ? size - 1 : ParseNumber(lastText);
    if (first == UnknownNumber || last == UnknownNumber || (!lastText.empty() && last < first))
        return RangeChoice::Whole;
    if (first >= size)
        return RangeChoice::Unsatisfiable;
    range = {first, std::min(last, size - 1)};
    return RangeChoice::Partial;
}

int64_t FileResponder::Send(Platform::SendableFile in, Poco::Net::HTTPServerRequest& request,
                            Poco::Net::HTTPServerResponse& response,
                            const std::function<void()>& progress, const TakeBody& takeBody)
{
    const int64_t size = in.Size();
    if (size < 0)
    {
        response.erase("Cache-Control");
        response.setStatusAndReason(HTTPResponse::HTTP_NOT_FOUND);
        response.setContentLength64(0);
        response.send();
        return 0;
    }
    // All from the look taken at the open: the path is not looked up again.
    const std::time_t modifiedSeconds = ModifiedSeconds(in.ModifiedNanoseconds());
    const std::string modified = HttpDate(modifiedSeconds);
    const std::string tag = EntityTag(size, in.ModifiedNanoseconds());
    response.set("Accept-Ranges", "bytes");
    response.set("ETag", tag);
    if (!modified.empty())
        response.set("Last-Modified", modified);
    const Precondition precondition = EvaluatePreconditions(request, tag, modifiedSeconds);
    if (precondition != Precondition::Proceed)
        return SendWithoutBody(response, precondition);
    ByteRange range{0, size - 1};
    RangeChoice choice = RangeChoice::Whole;
    // A resumed download whose file has changed since must start afresh.
    const bool sameFile =
        !request.has("If-Range") || IfRangeMatches(request.get("If-Range"), tag, modified);
    if (request.has("Range") && sameFile)
        choice = ChooseRange(request.get("Range"), size, range);
    if (choice == RangeChoice::Unsatisfiable)
    {
        response.setStatusAndReason(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
        response.set("Content-Range", "bytes */" + std::to_string(size));
        response.setContentLength64(0);
        response.send();
        return 0;
    }
    if (choice == RangeChoice::Partial)
    {
        response.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
        response.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                          std::to_string(range.last) + "/" +
                                          std::to_string(size));
    }
    const int64_t count = range.last - range.first + 1;
    response.setContentType("application/octet-stream");
    response.setContentLength64(count);
    std::ostream& out = response.send();
    if (request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD)
        return 0;
    FileBody body{std::move(in), range.first, count};
    if (takeBody && takeBody(body))
        return 0;
    return CopyBody(body.file, out, range.first, count, progress);
}
} // namespace Quorvel::Tools
