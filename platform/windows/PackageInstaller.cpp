#include "platform/PackageInstaller.h"

#include "platform/windows/LastError.h"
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
    if (!Windows::Utf8FromWideStrictly(std::wstring(folder, length) + L"\\msiexec.exe", program))
        return {};
    return program;
}

std::string PackageInstallerMessage(int exitCode)
{
    // Windows Installer's exit codes are system error codes.
    const std::string text = Windows::ErrorText(static_cast<DWORD>(exitCode));
    return text.rfind("error (", 0) == 0 ? "exit code " + std::to_string(static_cast<DWORD>(exitCode))
                                         : text;
}
} // namespace Quorvel::Platform
