#include "platform/ModulePath.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace Quorvel::Platform
{
namespace
{
struct MainSearch
{
    uintptr_t address = 0;
    bool inMain = false;
};

// The loader lists the main executable first.
int CheckMainExecutable(dl_phdr_info* info, size_t, void* data)
{
    MainSearch& search = *static_cast<MainSearch*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        // Segment addresses are relative to the load base. The end is exclusive: start 0x1000 with
        // size 0x200 covers up to 0x11FF.
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search.address >= start && search.address < start + segment.p_memsz)
            search.inMain = true;
    }
    // A nonzero result stops the iteration, so only the first object, the main executable, is
    // examined.
    return 1;
}

bool IsInMainExecutable(const void* address)
{
    MainSearch search;
    search.address = reinterpret_cast<uintptr_t>(address);
    dl_iterate_phdr(&CheckMainExecutable, &search);
    return search.inMain;
}

bool ReadOwnExecutable(std::string& out, int& systemError)
{
    char buffer[PATH_MAX];
    errno = 0;
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
    {
        systemError = errno != 0 ? errno : ENOENT;
        return false;
    }
    out.assign(buffer, static_cast<size_t>(length));
    return true;
}
} // namespace

bool ModuleFileOf(const void* address, std::string& out, int& systemError)
{
    systemError = ModuleFileFailure();
    if (systemError != 0)
        return false;
    // For the main executable dladdr names argv[0], whatever the caller of
    // exec put there; the kernel's link names the file itself.
    if (IsInMainExecutable(address))
        return ReadOwnExecutable(out, systemError);
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/')
    {
        out = info.dli_fname;
        return true;
    }
    return ReadOwnExecutable(out, systemError);
}
} // namespace Quorvel::Platform
