#pragma once

#include <chrono>
#include <string>

namespace Quorvel::UpdateManager
{
// Posts one report document (JSON) to `address`, an http:// or https:// URL,
// directly (no proxy), with the engine's TLS trust. Gives up after `limit`
// whatever the network does: a late sender is left to finish on its own,
// holding nothing of the caller's. True when the server answered 2xx;
// otherwise false with the reason. Any thread.
bool SendReport(const std::string& address, const std::string& document,
                std::chrono::milliseconds limit, std::string& problem);
} // namespace Quorvel::UpdateManager
