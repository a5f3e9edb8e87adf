/*
 * Converts between wide text and UTF-8 or the ANSI code page. Each conversion calls the system
 * twice, first for the length and then to fill a string of that size. Most failures give an empty
 * string; AnsiFromWide reports them instead, since its result may name a file.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

namespace Quorvel::Platform::Windows
{
namespace
{
std::wstring WideFrom(UINT codePage, const std::string& text)
{
    // The system call rejects a length of zero, so empty text is answered here.
    if (text.empty())
        return std::wstring();
    // With an explicit length no terminator is counted, and NULs inside the text are carried over.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}
} // namespace

std::wstring WideFromUtf8(const std::string& text)
{
    return WideFrom(CP_UTF8, text);
}

std::wstring WideFromAnsi(const std::string& text)
{
    return WideFrom(CP_ACP, text);
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The last two arguments must be null for UTF-8.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                        nullptr, nullptr);
    return narrow;
}

bool AnsiFromWide(const std::wstring& text, std::string& out)
{
    if (text.empty())
    {
        out.clear();
        return true;
    }
    // No "best fit": a look-alike letter would name another file.
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           &usedDefault);
    // The sizing call already tells whether a character is missing from the code page; the output
    // is then left untouched.
    if (length <= 0 || usedDefault)
        return false;
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                        narrow.data(), length, nullptr, &usedDefault);
    if (usedDefault)
        return false;
    out = std::move(narrow);
    return true;
}
} // namespace Quorvel::Platform::Windows
