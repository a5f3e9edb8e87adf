#pragma once

#include <cstdint>
#include <optional>

namespace Quorvel::Platform
{
// The kernel's id of the calling thread.
long CurrentThreadId();

struct OsVersion
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t servicePack = 0; // the kernel release's third number
};

// The running system: kernel release from uname, and whether the machine is a
// 64-bit architecture. False/empty when uname fails.
std::optional<OsVersion> RunningOsVersion();
std::optional<bool> Is64BitOperatingSystem();

// Test seam: answers given here replace the system's until cleared.
struct SystemAnswers
{
    std::optional<OsVersion> version;
    std::optional<bool> is64Bit;
};
void OverrideSystemAnswers(const SystemAnswers& answers);
void ClearSystemAnswers();
} // namespace Quorvel::Platform
