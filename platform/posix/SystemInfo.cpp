#include "platform/SystemInfo.h"

#include "platform/SystemQueries.h"

#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
// Reads the next decimal number of a release text such as "6.1.0-18-amd64".
uint32_t NextNumber(const char*& text)
{
    // Separators and letters are skipped and the pointer moves on, so three calls on
    // "6.1.0-18-amd64" give 6, 1 and 0. A text that has run out gives 0.
    while (*text != '\0' && (*text < '0' || *text > '9'))
        ++text;
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    return value;
}
} // namespace

long CurrentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

std::optional<OsVersion> QueryOsVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return std::nullopt;
    const char* release = name.release;
    OsVersion version;
    version.major = NextNumber(release);
    version.minor = NextNumber(release);
    version.servicePack = NextNumber(release);
    return version;
}

std::optional<bool> QueryIs64BitOperatingSystem()
{
    utsname name{};
    if (uname(&name) != 0)
        return std::nullopt;
    static const char* const wide[] = {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x",
                                       "riscv64", "mips64", "sparc64", "loongarch64", "alpha"};
    for (const char* machine : wide)
        if (std::strcmp(name.machine, machine) == 0)
            return true;
    return false;
}
} // namespace Quorvel::Platform
