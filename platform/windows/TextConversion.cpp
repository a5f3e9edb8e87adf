#include "platform/TextConversion.h"

#include <windows.h>

namespace Quorvel::Platform
{
std::string NarrowFromUtf16(const std::u16string& text)
{
    // The ANSI code page with a NUL for every character it lacks, so the text
    // ends before the first of them (and before a NUL of its own); no "best
    // fit" look-alike, which would make the text name another file.
    const std::u16string head = text.substr(0, text.find(u'\0'));
    if (head.empty())
        return std::string();
    const auto* wide = reinterpret_cast<const wchar_t*>(head.data());
    const int units = static_cast<int>(head.size());
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, nullptr, 0, "\0",
                                           nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, narrow.data(), length, "\0",
                        nullptr);
    return narrow.substr(0, narrow.find('\0'));
}
} // namespace Quorvel::Platform
