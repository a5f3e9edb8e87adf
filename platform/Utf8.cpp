#include "platform/Utf8.h"

namespace Quorvel::Platform
{
namespace
{
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
} // namespace

bool DecodeUtf8(const std::string& text, std::size_t& position, char32_t& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80)
    {
        codePoint = lead;
        ++position;
        return true;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t decoded = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        minimum = 0x80;
        decoded = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        minimum = 0x800;
        decoded = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        minimum = 0x10000;
        decoded = lead & 0x07;
    }
    else
        return false;
    // `position` is below the size, so this subtraction cannot wrap.
    if (text.size() - position < length)
        return false;
    for (std::size_t i = 1; i < length; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[position + i]);
        if (!IsContinuation(byte))
            return false;
        // E2 82 AC: 0x2 becomes 0x82, then 0x20AC.
        decoded = (decoded << 6) | (byte & 0x3F);
    }
    // Checking the value rather than the bytes covers every overlong form,
    // every surrogate and everything past U+10FFFF at once.
    if (decoded < minimum || decoded > 0x10FFFF || (decoded >= 0xD800 && decoded <= 0xDFFF))
        return false;
    // The outputs change together, after the last check that can fail.
    codePoint = decoded;
    position += length;
    return true;
}

bool IsValidUtf8(const std::string& text)
{
    std::size_t position = 0;
    char32_t codePoint = 0;
    while (position < text.size())
        if (!DecodeUtf8(text, position, codePoint))
            return false;
    return true;
}

void AppendUtf8(std::string& text, char32_t codePoint)
{
    if (codePoint < 0x80)
    {
        text += static_cast<char>(codePoint);
        return;
    }
    std::size_t continuations = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    static const unsigned char Leads[] = {0, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(Leads[continuations] | (codePoint >> (6 * continuations)));
    while (continuations-- > 0)
        text += static_cast<char>(0x80 | ((codePoint >> (6 * continuations)) & 0x3F));
}
} // namespace Quorvel::Platform
