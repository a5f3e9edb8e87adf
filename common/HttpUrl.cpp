#include "common/HttpUrl.h"

#include <regex>

namespace Quorvel
{
std::optional<HttpUrlParts> ParseHttpUrl(const std::string& url)
{
    static const std::regex pattern(
        R"(^([Hh][Tt][Tt][Pp]([Ss]?))://(([^@/\s?#]*)@)?([A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?(/[^\s?#]*)?$)");
    std::smatch match;
    if (!std::regex_match(url, match, pattern))
        return std::nullopt;
    HttpUrlParts parts;
    parts.https = match[2].length() == 1;
    parts.userInfo = match[4].str();
    parts.host = match[5].str();
    parts.port = parts.https ? 443 : 80;
    if (match[8].matched)
        parts.port = std::stol(match[8].str());
    if (parts.port < 1 || parts.port > 65535)
        return std::nullopt;
    parts.path = match[9].str();
    return parts;
}
} // namespace Quorvel
