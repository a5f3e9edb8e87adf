#pragma once

#include <chrono>
#include <functional>

namespace Quorvel::Testing
{
// Checks `condition` until it holds, sleeping `interval` between checks:
// true then, false once `limit` has passed without it, so a fault fails the
// test instead of hanging it. The condition is checked at least once, on the
// calling thread; it may read a result or step what it waits for.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::minutes(1),
               std::chrono::milliseconds interval = std::chrono::milliseconds(2));
} // namespace Quorvel::Testing
