#include "resources-server/src/BaseUrl.h"

#include "common/BuildSettings.h"
#include "common/HttpUrl.h"

#include <boost/algorithm/string/predicate.hpp>


namespace Quorvel::Tools
{
namespace
{
// "http" added to a bare host[:port]; the scheme's own spelling is kept.
std::string WithScheme(const std::string& server)
{
    for (const char* scheme : {"https://", "http://"})
        if (boost::istarts_with(server, scheme))
            return server;
    return "http://" + server;
}
} // namespace

std::string BaseUrlOf(const std::string& server)
{
    std::string url = WithScheme(server);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

long PortOf(const std::string& server)
{
    const auto parts = ParseHttpUrl(BaseUrlOf(server));
    if (parts)
        return parts->port;
    return boost::istarts_with(server, "https://") ? 443 : 80;
}

std::string DefaultBaseUrl()
{
    return BaseUrlOf(BuildSettings::DefaultServer);
}

long DefaultPort()
{
    return PortOf(BuildSettings::DefaultServer);
}

bool CheckBaseUrl(const std::string& url, std::string& error)
{
    const auto parts = ParseHttpUrl(url);
    if (parts && parts->userInfo.empty())
        return true;
    error = "base URL '" + url + "' must begin with http:// or https:// followed by a host (and an "
            "optional port and path), with no user, password, blank, '?' or '#'";
    return false;
}
} // namespace Quorvel::Tools
