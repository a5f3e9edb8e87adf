#include "platform/SystemInfo.h"

#include "platform/SystemQueries.h"

#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
// Windows answers only "is the system at least this version?"; the version is
// the greatest one it admits, so every comparison made with it gives the
// system's own answer.
bool AtLeast(uint32_t major, uint32_t minor, uint32_t servicePack)
{
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = static_cast<WORD>(servicePack);
    DWORDLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition) != FALSE;
}

// The greatest value in 0..65535 for which `admits` holds, given that it
// holds for 0 and, once false, stays false.
template <typename Admits> uint32_t Greatest(Admits admits)
{
    uint32_t low = 0;
    uint32_t high = 65536;
    while (high - low > 1)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (admits(middle))
            low = middle;
        else
            high = middle;
    }
    return low;
}
} // namespace

long CurrentThreadId()
{
    return static_cast<long>(GetCurrentThreadId());
}

std::optional<OsVersion> QueryOsVersion()
{
    if (!AtLeast(0, 0, 0))
        return std::nullopt;
    OsVersion version;
    version.major = Greatest([](uint32_t n) { return AtLeast(n, 0, 0); });
    version.minor = Greatest([&](uint32_t n) { return AtLeast(version.major, n, 0); });
    version.servicePack =
        Greatest([&](uint32_t n) { return AtLeast(version.major, version.minor, n); });
    return version;
}

std::optional<bool> QueryIs64BitOperatingSystem()
{
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto isWow64Process2 = kernel == nullptr ? nullptr
        : reinterpret_cast<IsWow64Process2Function>(
              reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")));
    if (isWow64Process2 != nullptr)
    {
        USHORT processMachine = 0;
        USHORT nativeMachine = 0;
        if (!isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine))
            return std::nullopt;
        return nativeMachine == IMAGE_FILE_MACHINE_AMD64 || nativeMachine == IMAGE_FILE_MACHINE_ARM64 ||
               nativeMachine == IMAGE_FILE_MACHINE_IA64;
    }
    // A 64-bit process runs only on a 64-bit system; a 32-bit one asks WOW64.
    if (sizeof(void*) == 8)
        return true;
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64))
        return std::nullopt;
    return wow64 != FALSE;
}
} // namespace Quorvel::Platform
