#include "platform/windows/LastError.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace Quorvel::Platform::Windows
{
std::string ErrorText(unsigned long error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    return (text.empty() ? std::string("error") : Utf8FromWide(text)) + " (" +
           std::to_string(error) + ")";
}

std::string LastErrorText()
{
    return ErrorText(GetLastError());
}
} // namespace Quorvel::Platform::Windows
