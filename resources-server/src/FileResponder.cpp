#include "resources-server/src/FileResponder.h"

#include "resources-server/src/Preconditions.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Timestamp.h>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;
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

// -1 when it cannot be read.
std::time_t ModifiedSeconds(const fs::path& file)
{
    boost::system::error_code code;
    const std::time_t seconds = fs::last_write_time(file, code);
    return code ? -1 : seconds;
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
int64_t CopyBody(std::ifstream& in, std::ostream& out, int64_t first, int64_t count,
                 const std::function<void()>& progress)
{
    in.seekg(first);
    char buffer[65536];
    int64_t sent = 0;
    while (count > 0 && in && out)
    {
        const auto wanted = static_cast<std::streamsize>(std::min<int64_t>(count, sizeof buffer));
        in.read(buffer, wanted);
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        out.write(buffer, got);
        out.flush();
        if (!out)
            break;
        count -= got;
        sent += got;
        progress();
    }
    return sent;
}

// The size of the file behind an open stream; -1 when it cannot be told.
int64_t OpenedSize(std::ifstream& in)
{
    in.seekg(0, std::ios::end);
    const auto end = static_cast<int64_t>(in.tellg());
    in.seekg(0, std::ios::beg);
    return in ? end : -1;
}
} // namespace

std::string FileResponder::EntityTag(const fs::path& file)
{
    std::error_code code;
    const std::filesystem::path path(file.string());
    const auto size = std::filesystem::file_size(path, code);
    if (code)
        return "";
    const auto written = std::filesystem::last_write_time(path, code);
    if (code)
        return "";
    std::ostringstream tag;
    tag << "\"" << std::hex << size << "-"
        << static_cast<uint64_t>(written.time_since_epoch().count()) << "\"";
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

int64_t FileResponder::Send(const fs::path& file, Poco::Net::HTTPServerRequest& request,
                            Poco::Net::HTTPServerResponse& response,
                            const std::function<void()>& progress)
{
    std::ifstream in(file.string(), std::ios::binary);
    const int64_t size = in ? OpenedSize(in) : -1;
    if (size < 0)
    {
        response.erase("Cache-Control");
        response.setStatusAndReason(HTTPResponse::HTTP_NOT_FOUND);
        response.setContentLength64(0);
        response.send();
        return 0;
    }
    const std::time_t modifiedSeconds = ModifiedSeconds(file);
    const std::string modified = HttpDate(modifiedSeconds);
    const std::string tag = EntityTag(file);
    response.set("Accept-Ranges", "bytes");
    if (!tag.empty())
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
    return CopyBody(in, out, range.first, count, progress);
}
} // namespace Quorvel::Tools
