#include "platform/Processors.h"

#include <windows.h>

namespace Quorvel::Platform
{
int UsableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    int count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}
} // namespace Quorvel::Platform
