#include "platform/ModulePath.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace Quorvel::Platform
{
bool ModuleFileOf(const void* address, std::string& out)
{
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/')
    {
        out = info.dli_fname;
        return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return false;
    out.assign(buffer, static_cast<size_t>(length));
    return true;
}
} // namespace Quorvel::Platform
