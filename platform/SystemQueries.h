#pragma once

#include "platform/SystemInfo.h"

#include <optional>

namespace Quorvel::Platform
{
// The two questions each system answers in its own way (posix/, windows/).
// Callers use RunningOsVersion and Is64BitOperatingSystem (SystemInfo.h),
// which put the test seam in front of these.
std::optional<OsVersion> QueryOsVersion();
std::optional<bool> QueryIs64BitOperatingSystem();
} // namespace Quorvel::Platform
