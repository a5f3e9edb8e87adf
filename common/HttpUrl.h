#pragma once

#include <optional>
#include <string>

namespace Quorvel
{
// An address the programs can reach: "http://" or "https://" (any letter
// case), an optional "user[:password]@", then a host (a name, an IPv4 address or a bracketed IPv6 one),
// an optional port from 1 to 65535 and an optional path, with no blank, '?'
// or '#'. "http://https://host" names no host and is not one.
struct HttpUrlParts
{
    bool https = false;
    std::string userInfo; // without its '@'; empty when none
    std::string host;
    long port = 0; // as given, else 443 for https and 80 for http
    std::string path;
};
std::optional<HttpUrlParts> ParseHttpUrl(const std::string& url);

inline bool IsHttpUrlWithHost(const std::string& url)
{
    return ParseHttpUrl(url).has_value();
}
} // namespace Quorvel
