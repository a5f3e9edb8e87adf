#include "platform/ModulePath.h"

#include "platform/windows/WideText.h"

#include <cstdio>

#include <windows.h>

namespace Quorvel::Platform
{
bool ModuleFileOf(const void* address, std::string& out, int& systemError)
{
    systemError = ModuleFileFailure();
    if (systemError != 0)
        return false;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    {
        std::fprintf(stderr, "GetModuleHandle returned %d\n", static_cast<int>(GetLastError()));
        module = nullptr; // the process's executable
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
        {
            systemError = static_cast<int>(GetLastError());
            return false;
        }
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
        {
            systemError = ERROR_INSUFFICIENT_BUFFER;
            return false;
        }
        path.resize(path.size() * 2);
    }
    if (Windows::Utf8FromWideStrictly(path, out))
        return true;
    systemError = ERROR_NO_UNICODE_TRANSLATION;
    return false;
}
} // namespace Quorvel::Platform
