#include "updatemanager/src/HttpText.h"

#include "updatemanager/release/HexDigits.h"

#include "common/UrlPassword.h"

#include <Poco/URI.h>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace Quorvel::UpdateManager
{
namespace
{
// Writes `text` for a request target: unreserved characters as they are,
// controls, blanks, non-ASCII bytes, the URI library's illegal characters and
// `reserved` as %XX. With `keepEscapes` a '%' that already starts an escape
// stays, so an escaped query reaches the server as it was written.
std::string EscapeTargetPart(const std::string& text, const char* reserved, bool keepEscapes)
{
    static const std::string illegal = "<>{}|\\\"^`";
    const std::string reservedSet = reserved;
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool keptEscape = c == '%' && keepEscapes && i + 2 < text.size() &&
                                HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0;
        const bool mustEscape = c <= 0x20 || c >= 0x7F || (c == '%' && !keptEscape) ||
                                illegal.find(static_cast<char>(c)) != std::string::npos ||
                                reservedSet.find(static_cast<char>(c)) != std::string::npos;
        if (!mustEscape)
        {
            escaped += static_cast<char>(c);
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        escaped += hex;
    }
    return escaped;
}
} // namespace

std::string UrlForLog(const std::string& url)
{
    return MaskUrlPassword(url);
}

Credentials CredentialsOf(const Poco::URI& uri)
{
    Credentials credentials;
    const std::string& userInfo = uri.getUserInfo();
    if (userInfo.empty())
        return credentials;
    credentials.present = true;
    // The URI library keeps the user-info escaped; a ':' or '@' in a password
    // can only be written as an escape, so each part is decoded after the split.
    const size_t colon = userInfo.find(':');
    Poco::URI::decode(userInfo.substr(0, colon), credentials.user);
    if (colon != std::string::npos)
        Poco::URI::decode(userInfo.substr(colon + 1), credentials.password);
    return credentials;
}

std::string ExtensionOfPath(const std::string& path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "";
    const size_t slash = path.rfind('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string segment = path.substr(start, end + 1 - start);
    const size_t dot = segment.rfind('.');
    if (dot == std::string::npos || segment == "." || segment == "..")
        return "";
    return segment.substr(dot);
}

// A quoted name with a blank is cut at the blank, as the servers of this
// system expect.
std::string ExtensionFromDisposition(const std::string& value)
{
    static const std::string prefix = "filename=";
    size_t start = 0;
    while (start <= value.size())
    {
        size_t end = value.find_first_of("; ", start);
        if (end == std::string::npos)
            end = value.size();
        const std::string token = value.substr(start, end - start);
        if (token.compare(0, prefix.size(), prefix) == 0)
        {
            std::string name = token.substr(prefix.size());
            name.erase(0, name.find_first_not_of('"'));
            const size_t last = name.find_last_not_of('"');
            name.erase(last == std::string::npos ? 0 : last + 1);
            const size_t dot = name.rfind('.');
            return dot == std::string::npos ? "" : name.substr(dot);
        }
        start = end + 1;
    }
    return "";
}

// ";" and "," go out escaped: the resources server reads them that way.
std::string RequestTarget(const Poco::URI& uri)
{
    const std::string& path = uri.getPath();
    std::string target = path.empty() ? "/" : EscapeTargetPart(path, "?#;,", false);
    const std::string& query = uri.getRawQuery();
    if (!query.empty())
        target += "?" + EscapeTargetPart(query, ";,", true);
    return target;
}

// Small enough to subtract the offset from.
bool ParseTotal(const std::string& text, int64_t& total)
{
    if (text.empty())
        return false;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    total = value;
    return true;
}

bool ParseContentRange(const std::string& value, ContentRange& range)
{
    static const std::string unit = "bytes ";
    if (value.compare(0, unit.size(), unit) != 0)
        return false;
    const size_t dash = value.find('-', unit.size());
    const size_t slash = value.find('/', unit.size());
    if (dash == std::string::npos || slash == std::string::npos || dash > slash)
        return false;
    ContentRange read;
    const std::string totalText = value.substr(slash + 1);
    if (!ParseTotal(value.substr(unit.size(), dash - unit.size()), read.first) ||
        !ParseTotal(value.substr(dash + 1, slash - dash - 1), read.last) ||
        (totalText != "*" && !ParseTotal(totalText, read.total)))
        return false;
    if (read.last < read.first || (read.total >= 0 && read.last >= read.total))
        return false;
    range = read;
    return true;
}

bool SameHost(const Poco::URI& a, const Poco::URI& b)
{
    return boost::algorithm::iequals(a.getHost(), b.getHost()) && a.getPort() == b.getPort();
}
} // namespace Quorvel::UpdateManager
