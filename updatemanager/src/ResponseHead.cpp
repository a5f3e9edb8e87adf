#include "updatemanager/src/ResponseHead.h"

#include "updatemanager/src/HttpText.h"

#include <Poco/Net/HTTPResponse.h>

#include <boost/algorithm/string/predicate.hpp>

#include <limits>

using Poco::Net::HTTPResponse;

namespace Quorvel::UpdateManager
{
namespace
{
bool IsAccepted(int status)
{
    return status == 200 || status == 201 || status == 202 || status == 206;
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A weak ETag never matches in "If-Range" (strong comparison); the date is
// then the better validator.
std::string ValidatorOf(const HTTPResponse& response)
{
    const std::string etag = response.get("ETag", "");
    if (!etag.empty() && !boost::algorithm::starts_with(etag, "W/"))
        return etag;
    return response.get("Last-Modified", "");
}

void ReadRange(const HTTPResponse& response, ResponseHead& head)
{
    head.resourceSize = head.status == HTTPResponse::HTTP_OK ? head.contentLength : -1;
    if (head.status != HTTPResponse::HTTP_PARTIAL_CONTENT || !response.has("Content-Range"))
        return;
    ContentRange range;
    if (!ParseContentRange(response.get("Content-Range"), range))
        return;
    head.rangeStart = range.first;
    head.resourceSize = range.total;
}

// The body's end must be a byte that a 64-bit count can name: every size
// after this one is offset + length, whether the answer is accepted or not.
void CheckLength(const HTTPResponse& response, ResponseHead& head)
{
    if (!response.has("Content-Length"))
        return;
    const bool fits = head.contentLength >= 0 &&
                      head.offset <= std::numeric_limits<int64_t>::max() - head.contentLength;
    if (fits)
        return;
    head.badContentLength = response.get("Content-Length");
    if (head.status == HTTPResponse::HTTP_OK)
        head.resourceSize = -1;
    head.contentLength = -1;
    head.accepted = false;
}

// A 416 tells the resource's size: a partial file that already holds the
// whole resource is complete.
void ReadNotSatisfiable(const std::string& contentRange, ResponseHead& head)
{
    const size_t slash = contentRange.rfind('/');
    if (contentRange.empty() || slash == std::string::npos)
        return;
    int64_t total = 0;
    if (!ParseTotal(contentRange.substr(slash + 1), total))
    {
        head.badContentRange = contentRange;
        return;
    }
    head.resourceSize = total;
    head.contentLength = total - head.offset;
    head.accepted = head.contentLength == 0;
}
} // namespace

ResponseHead ReadResponseHead(const HTTPResponse& response, int64_t offset)
{
    ResponseHead head;
    head.status = response.getStatus();
    head.offset = offset;
    if (IsRedirect(head.status) && response.has("Location"))
    {
        head.redirect = true;
        head.location = response.get("Location");
        return head;
    }
    head.contentLength = response.getContentLength64();
    head.validator = ValidatorOf(response);
    ReadRange(response, head);
    head.accepted = IsAccepted(head.status);
    // A server that ignores "Range" sends the whole resource: the old offset
    // no longer says where this body belongs.
    if (head.accepted && head.status == HTTPResponse::HTTP_OK)
        head.offset = 0;
    CheckLength(response, head);
    if (head.status == HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
        ReadNotSatisfiable(response.get("Content-Range", ""), head);
    if (head.accepted && response.has("Content-Disposition"))
        head.extension = ExtensionFromDisposition(response.get("Content-Disposition"));
    return head;
}
} // namespace Quorvel::UpdateManager
