#pragma once

#include <cstdint>
#include <string>

namespace Quorvel::Platform
{
// Reads a whole regular file into `out`. False, with `out` cleared, for
// anything else: a FIFO or device is turned away without blocking on it, and
// so is a folder; also for a file larger than `maxSize` or a read error.
// Any thread.
bool ReadRegularFile(const std::string& path, std::string& out, uint64_t maxSize);
} // namespace Quorvel::Platform
