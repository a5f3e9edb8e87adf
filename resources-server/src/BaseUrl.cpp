#include "resources-server/src/BaseUrl.h"

#include "common/BuildSettings.h"

#include <boost/algorithm/string/predicate.hpp>

#include <regex>

namespace Quorvel::Tools
{
namespace
{
struct Address
{
    std::string scheme; // "http" or "https"
    std::string rest;   // host[:port][/path]
};

Address DefaultAddress()
{
    const std::string server = BuildSettings::DefaultServer;
    for (const char* scheme : {"https", "http"})
        if (boost::istarts_with(server, std::string(scheme) + "://"))
            return {scheme, server.substr(std::char_traits<char>::length(scheme) + 3)};
    return {"http", server};
}

// Host, optional port, optional path: what follows "scheme://".
const std::regex& AuthorityAndPath()
{
    static const std::regex pattern(
        R"(^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?(/[^\s?#]*)?$)");
    return pattern;
}
} // namespace

std::string DefaultBaseUrl()
{
    const Address address = DefaultAddress();
    std::string url = address.scheme + "://" + address.rest;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

long DefaultPort()
{
    const Address address = DefaultAddress();
    std::smatch match;
    if (std::regex_match(address.rest, match, AuthorityAndPath()) && match[4].matched)
    {
        const long port = std::stol(match[4].str());
        if (port >= 1 && port <= 65535)
            return port;
    }
    return address.scheme == "https" ? 443 : 80;
}

bool CheckBaseUrl(const std::string& url, std::string& error)
{
    for (const char* scheme : {"http://", "https://"})
    {
        if (!boost::istarts_with(url, scheme))
            continue;
        std::smatch match;
        const std::string rest = url.substr(std::char_traits<char>::length(scheme));
        if (std::regex_match(rest, match, AuthorityAndPath()) &&
            (!match[4].matched || std::stol(match[4].str()) <= 65535))
            return true;
    }
    error = "base URL '" + url + "' must be http:// or https:// followed by a host (and an "
            "optional port and path), with no blank, '?' or '#'";
    return false;
}
} // namespace Quorvel::Tools
