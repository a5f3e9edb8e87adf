#include "updatemanager/release/Version.h"

namespace Quorvel::UpdateManager
{
namespace
{
bool ParsePart(const std::string& part, uint16_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-'))
        negative = part[i++] == '-';
    if (i == part.size())
        return false;
    uint32_t number = 0;
    for (; i < part.size(); ++i)
    {
        const char c = part[i];
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint32_t>(c - '0');
        if (number > 65535)
            return false;
    }
    value = static_cast<uint16_t>(negative ? (65536 - number) % 65536 : number);
    return true;
}
} // namespace

std::vector<std::string> SplitVersionParts(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = text.find('.', start);
        if (dot == std::string::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = text.find_first_not_of('.', dot);
        if (start == std::string::npos)
        {
            parts.emplace_back();
            return parts;
        }
    }
}

uint64_t ParseVersion(const std::string& text)
{
    const std::vector<std::string> parts = SplitVersionParts(text);
    if (parts.size() < 2)
        return 0;
    uint64_t result = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        uint16_t value = 0;
        if (i < parts.size() && !ParsePart(parts[i], value))
            return 0;
        result = (result << 16) | value;
    }
    return result;
}
} // namespace Quorvel::UpdateManager
