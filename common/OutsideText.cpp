#include "common/OutsideText.h"

namespace Quorvel
{
std::string EscapeOutsideText(const std::string& text)
{
    static const char Digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            escaped += '\\';
            escaped += c;
        }
        else if (byte >= 0x20 && byte < 0x7f)
            escaped += c;
        else
        {
            escaped += "\\x";
            escaped += Digits[byte >> 4];
            escaped += Digits[byte & 0xf];
        }
    }
    return escaped;
}

std::string EscapeOutsideBlock(const std::string& text, const std::string& indent)
{
    std::string block;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t lineEnd = end;
        if (!last && lineEnd > start && text[lineEnd - 1] == '\r')
            --lineEnd;
        if (start > 0)
            block += "\n" + indent;
        block += EscapeOutsideText(text.substr(start, lineEnd - start));
        if (last)
            break;
        start = end + 1;
    }
    return block;
}
} // namespace Quorvel
