#include "platform/TextConversion.h"

namespace Quorvel::Platform
{
namespace
{
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes the sequence at `position`; false for anything but the shortest
// form of a scalar value.
bool DecodeOne(const std::string& text, size_t& position, char32_t& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        ++position;
        return true;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    }
    else
        return false;
    if (text.size() - position < length)
        return false;
    for (size_t i = 1; i < length; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[position + i]);
        if (!IsContinuation(byte))
            return false;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    position += length;
    return true;
}
} // namespace

bool Utf8ToUtf16(const std::string& text, std::u16string& out)
{
    std::u16string converted;
    converted.reserve(text.size());
    size_t position = 0;
    while (position < text.size())
    {
        char32_t codePoint = 0;
        if (!DecodeOne(text, position, codePoint))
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

} // namespace Quorvel::Platform
