#include "common/UrlPassword.h"

#include <algorithm>

namespace Quorvel
{
namespace
{
bool IsPort(const std::string& text)
{
    return text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `url` with the text between the user name's ':' and the '@' replaced.
std::string Masked(const std::string& url, size_t colon, size_t at)
{
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

bool EndsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' ||
           c == '>' || c == '(' || c == ')';
}
} // namespace

std::string MaskUrlPassword(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    const size_t start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const size_t colon = url.find(':', start);
    if (colon == std::string::npos)
        return url;
    const size_t at = end == start ? std::string::npos : url.find_last_of('@', end - 1);
    if (at != std::string::npos && at >= start)
        return colon < at ? Masked(url, colon, at) : url;
    // No '@' before the first delimiter: host and port, unless what follows
    // the ':' is no port, as when a password holds a raw '/', '?' or '#'.
    if (colon >= end || IsPort(url.substr(colon + 1, end - colon - 1)))
        return url;
    for (size_t candidate = url.find('@', end); candidate != std::string::npos;
         candidate = url.find('@', candidate + 1))
    {
        const size_t hostEnd = std::min(url.find_first_of("/?#", candidate + 1), url.size());
        const std::string host = url.substr(candidate + 1, hostEnd - candidate - 1);
        if (!host.empty() && host.find('@') == std::string::npos)
            return Masked(url, colon, candidate);
    }
    return url;
}

std::string MaskUrlPasswordsInText(const std::string& text)
{
    std::string masked;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = start;
        while (end < text.size() && !EndsWord(text[end]))
            ++end;
        const std::string word = text.substr(start, end - start);
        masked += word.find("://") == std::string::npos ? word : MaskUrlPassword(word);
        if (end < text.size())
            masked += text[end];
        start = end + 1;
    }
    return masked;
}
} // namespace Quorvel
