#pragma once

#include <cstdint>

namespace Quorvel::Testing
{
// A loopback port that was free a moment ago (nothing listens on it now).
uint16_t FreeLoopbackPort();
// True when something accepts connections on 127.0.0.1 at `port` (1 s limit).
bool AcceptsConnections(uint16_t port);
} // namespace Quorvel::Testing
