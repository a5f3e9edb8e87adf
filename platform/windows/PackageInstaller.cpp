#include "platform/PackageInstaller.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace Quorvel::Platform
{
std::string PackageInstallerProgram()
{
    // The system folder's own, never one found on the PATH or beside the updater.
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string program;
    if (!Windows::AnsiFromWide(std::wstring(folder, length) + L"\\msiexec.exe", program))
        return {};
    return program;
}

std::string PackageInstallerMessage(int exitCode)
{
    // Windows Installer's exit codes are system error codes.
    const DWORD code = static_cast<DWORD>(exitCode);
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    const std::string number = std::to_string(code);
    return text.empty() ? "exit code " + number : Windows::Utf8FromWide(text) + " (" + number + ")";
}
} // namespace Quorvel::Platform
