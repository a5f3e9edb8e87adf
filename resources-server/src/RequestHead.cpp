#include "resources-server/src/RequestHead.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cctype>

namespace Quorvel::Tools
{
namespace
{
constexpr int Malformed = 400;
constexpr int UnknownCoding = 501;
constexpr int UnknownVersion = 505;

bool IsTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!IsTokenChar(c))
            return false;
    return true;
}

// Control bytes (tab aside) and DEL never belong in a field value.
bool IsFieldValue(std::string_view text)
{
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

// Visible bytes only: a space or control byte would let the target be read
// two ways.
bool IsTarget(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::string_view TrimSpace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The head's lines without their ends; false on a bare CR, after its line.
bool SplitLines(std::string_view text, std::vector<std::string_view>& lines)
{
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (line.find('\r') != std::string_view::npos)
            return false;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return true;
}

int ParseRequestLine(std::string_view line, RequestHead& head)
{
    head.requestLine = std::string(line);
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return Malformed;
    head.method = std::string(line.substr(0, first));
    head.target = std::string(line.substr(first + 1, second - first - 1));
    head.version = std::string(line.substr(second + 1));
    const std::string& version = head.version;
    if (!IsToken(head.method) || !IsTarget(head.target))
        return Malformed;
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 || version[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(version[5])) ||
        !std::isdigit(static_cast<unsigned char>(version[7])))
        return Malformed;
    if (version[5] != '1')
        return UnknownVersion;
    head.minorVersion = version[7] - '0';
    return 0;
}

int ParseContentLength(std::string_view value, RequestHead& head)
{
    if (head.contentLength >= 0 || value.empty() || value.size() > 18)
        return Malformed;
    int64_t length = 0;
    for (const char c : value)
    {
        if (c < '0' || c > '9')
            return Malformed;
        length = length * 10 + (c - '0');
    }
    head.contentLength = length;
    return 0;
}

// The framing fields, each at most once; a body is either counted or chunked.
int CheckFraming(RequestHead& head)
{
    int hosts = 0;
    int codings = 0;
    for (const auto& [name, value] : head.fields)
    {
        if (boost::iequals(name, "Host"))
        {
            ++hosts;
            if (value.find_first_of("/\\ \t") != std::string::npos)
                return Malformed;
        }
        else if (boost::iequals(name, "Content-Length"))
        {
            if (const int status = ParseContentLength(value, head))
                return status;
        }
        else if (boost::iequals(name, "Transfer-Encoding"))
        {
            if (++codings > 1 || head.minorVersion == 0)
                return Malformed;
            if (!boost::iequals(value, "chunked"))
                return UnknownCoding;
            head.chunked = true;
        }
    }
    if (hosts > 1 || (hosts == 0 && head.minorVersion > 0))
        return Malformed;
    if (head.chunked && head.contentLength >= 0)
        return Malformed;
    return 0;
}
} // namespace

size_t RequestHead::EndOf(std::string_view text)
{
    const size_t start = text.find_first_not_of("\r\n");
    if (start == std::string_view::npos)
        return std::string_view::npos;
    const size_t bare = text.find("\n\n", start);
    const size_t crlf = text.find("\n\r\n", start);
    if (bare == std::string_view::npos && crlf == std::string_view::npos)
        return std::string_view::npos;
    return bare < crlf ? bare + 2 : crlf + 3;
}

int RequestHead::Parse(std::string_view text, RequestHead& head)
{
    std::vector<std::string_view> lines;
    const bool split = SplitLines(text, lines);
    size_t index = 0;
    while (index < lines.size() && lines[index].empty())
        ++index;
    if (index == lines.size())
        return Malformed;
    if (const int status = ParseRequestLine(lines[index], head))
        return status;
    if (!split)
        return Malformed;
    for (++index; index < lines.size() && !lines[index].empty(); ++index)
    {
        const std::string_view line = lines[index];
        const size_t colon = line.find(':');
        // A line that starts with whitespace folds into the one before;
        // whitespace before the colon makes the name another name.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return Malformed;
        const std::string_view value = TrimSpace(line.substr(colon + 1));
        if (!IsFieldValue(value))
            return Malformed;
        head.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return CheckFraming(head);
}
} // namespace Quorvel::Tools
