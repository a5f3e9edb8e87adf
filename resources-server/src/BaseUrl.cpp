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
    std::string spelling; // the scheme as written
};

Address AddressOf(const std::string& server)
{
    for (const char* scheme : {"https", "http"})
        if (boost::istarts_with(server, std::string(scheme) + "://"))
        {
            const size_t length = std::char_traits<char>::length(scheme);
            // The scheme's own spelling is kept; it names the same scheme.
            return {scheme, server.substr(length + 3), server.substr(0, length)};
        }
    return {"http", server, "http"};
}

// Host, optional port, optional path: what follows "scheme://".
const std::regex& AuthorityAndPath()
{
    static const std::regex pattern(
        R"(^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?(/[^\s?#]*)?$)");
    return pattern;
}
} // namespace

std::string BaseUrlOf(const std::string& server)
{
    const Address address = AddressOf(server);
    std::string url = address.spelling + "://" + address.rest;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

long PortOf(const std::string& server)
{
    const Address address = AddressOf(server);
    std::smatch match;
    if (std::regex_match(address.rest, match, AuthorityAndPath()) && match[4].matched)
    {
        const long port = std::stol(match[4].str());
        if (port >= 1 && port <= 65535)
            return port;
    }
    return address.scheme == "https" ? 443 : 80;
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
    error = "base URL '" + url + "' must begin with http:// or https:// followed by a host (and an "
            "optional port and path), with no blank, '?' or '#'";
    return false;
}
} // namespace Quorvel::Tools
