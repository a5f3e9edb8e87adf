#pragma once

#include <cstdint>

namespace Quorvel::Platform
{
// Waits up to `milliseconds` for a connected socket (the system's handle of
// it) to have bytes to read, or to be closed or failed, so that a read then
// returns at once: true then, false when the time passes first. Takes no
// resource of the system for the wait, so it suits a wait on every request.
bool WaitReadable(uintptr_t socket, int milliseconds);
} // namespace Quorvel::Platform
