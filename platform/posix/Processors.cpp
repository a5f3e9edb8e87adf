#include "platform/Processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace Quorvel::Platform
{
int UsableProcessors()
{
#ifdef CPU_COUNT
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
#endif
    // Without an affinity query (macOS), the processors online.
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}
} // namespace Quorvel::Platform
