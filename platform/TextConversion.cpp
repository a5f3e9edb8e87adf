#include "platform/TextConversion.h"

#include "platform/Utf8.h"

namespace Quorvel::Platform
{
bool Utf8ToUtf16(const std::string& text, std::u16string& out)
{
    std::u16string converted;
    converted.reserve(text.size());
    size_t position = 0;
    while (position < text.size())
    {
        char32_t codePoint = 0;
        if (!DecodeUtf8(text, position, codePoint))
            return false;
        if (codePoint < 0x10000)
        {
            converted += static_cast<char16_t>(codePoint);
            continue;
        }
        codePoint -= 0x10000;
        converted += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        converted += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
    out = std::move(converted);
    return true;
}

std::string NarrowFromUtf16(const std::u16string& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t codePoint = text[i];
        if (codePoint == 0)
            break;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            const bool pairs = codePoint < 0xDC00 && i + 1 < text.size() &&
                               text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (!pairs)
                break;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (codePoint < 0x80)
            narrow += static_cast<char>(codePoint);
        else if (codePoint < 0x800)
        {
            narrow += static_cast<char>(0xC0 | (codePoint >> 6));
            narrow += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            narrow += static_cast<char>(0xE0 | (codePoint >> 12));
            narrow += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            narrow += static_cast<char>(0xF0 | (codePoint >> 18));
            narrow += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return narrow;
}
} // namespace Quorvel::Platform
