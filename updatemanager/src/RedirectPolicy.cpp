#include "updatemanager/src/RedirectPolicy.h"

#include "updatemanager/src/HttpText.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

namespace Quorvel::UpdateManager
{
std::string RedirectTarget(const Poco::URI& from, const std::string& location, Poco::URI& to)
{
    try
    {
        to = from;
        to.resolve(location);
    }
    catch (const Poco::Exception& error)
    {
        // The parser's message quotes the part it refused, which may be a password.
        return "Bad redirect location: " + UrlForLog(location) + ": " + error.name();
    }
    if (SameHost(to, from) && to.getUserInfo().empty())
        to.setUserInfo(from.getUserInfo());
    return "";
}

std::string RedirectRefusal(const Poco::URI& from, const Poco::URI& to, int hops)
{
    const std::string target = UrlForLog(to.toString());
    if (hops > MaxRedirects)
        return "Too many redirects, the last to " + target;
    if (to.getScheme() != "http" && to.getScheme() != "https")
        return "Redirect refused, unsupported scheme: " + target;
    if (from.getScheme() == "https" && to.getScheme() == "http")
        return "Redirect from https to http refused: " + target;
    return "";
}
} // namespace Quorvel::UpdateManager
