#include "platform/SocketWait.h"

#include <winsock2.h>

namespace Quorvel::Platform
{
// One socket: select's set holds handles, not bit positions, so any handle fits.
bool WaitReadable(uintptr_t socket, int milliseconds)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(socket), &readable);
    fd_set failed = readable;
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = ::select(0, &readable, nullptr, &failed, &wait);
    return ready != 0;  // an error too: the read reports it
}
} // namespace Quorvel::Platform
