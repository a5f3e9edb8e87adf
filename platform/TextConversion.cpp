/*
 * Decodes one code point at a time into a local string, so that `out` is touched only after the
 * whole text has passed.
 */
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
        // A surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
        codePoint -= 0x10000;
        converted += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        converted += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
    out = std::move(converted);
    return true;
}
} // namespace Quorvel::Platform
