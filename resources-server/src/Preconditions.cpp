#include "resources-server/src/Preconditions.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Net/HTTPRequest.h>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <vector>

namespace Quorvel::Tools
{
namespace
{
// Whether a list of entity tags (or "*") names `entityTag`; weakly, a
// "W/" prefix on either side does not count.
bool ListNames(const std::string& list, const std::string& entityTag, bool weakly)
{
    if (boost::trim_copy(list) == "*")
        return !entityTag.empty();
    std::vector<std::string> tags;
    boost::split(tags, list, [](char c) { return c == ','; });
    for (std::string tag : tags)
    {
        boost::trim(tag);
        if (boost::starts_with(tag, "W/"))
        {
            if (!weakly)
                continue;
            tag.erase(0, 2);
        }
        if (!entityTag.empty() && tag == entityTag)
            return true;
    }
    return false;
}

// -1 when the field is absent or not a date.
std::time_t DateField(const Poco::Net::HTTPRequest& request, const std::string& name)
{
    if (!request.has(name))
        return -1;
    Poco::DateTime date;
    int zone = 0;
    if (!Poco::DateTimeParser::tryParse(request.get(name), date, zone))
        return -1;
    date.makeUTC(zone);
    return date.timestamp().epochTime();
}
} // namespace

Precondition EvaluatePreconditions(const Poco::Net::HTTPRequest& request,
                                   const std::string& entityTag, std::time_t modified)
{
    if (request.has("If-Match"))
    {
        if (!ListNames(request.get("If-Match"), entityTag, false))
            return Precondition::Failed;
    }
    else if (modified >= 0)
    {
        const std::time_t since = DateField(request, "If-Unmodified-Since");
        if (since >= 0 && modified > since)
            return Precondition::Failed;
    }
    if (request.has("If-None-Match"))
        return ListNames(request.get("If-None-Match"), entityTag, true)
                   ? Precondition::NotModified
                   : Precondition::Proceed;
    if (modified >= 0)
    {
        const std::time_t since = DateField(request, "If-Modified-Since");
        if (since >= 0 && modified <= since)
            return Precondition::NotModified;
    }
    return Precondition::Proceed;
}
} // namespace Quorvel::Tools
