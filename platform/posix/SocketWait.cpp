#include "platform/SocketWait.h"

#include <cerrno>
#include <chrono>
#include <poll.h>

namespace Quorvel::Platform
{
bool WaitReadable(uintptr_t socket, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd watched{static_cast<int>(socket), POLLIN, 0};
    for (int left = milliseconds;;)
    {
        const int ready = ::poll(&watched, 1, left);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return true;  // a bad handle: the read reports it
        // Interrupted by a signal: the rest of the time.
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (rest.count() <= 0)
            return false;
        left = static_cast<int>(rest.count());
    }
}
} // namespace Quorvel::Platform
