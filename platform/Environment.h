#pragma once

#include <optional>
#include <string>

namespace Quorvel::Platform
{
// Sets a variable of the process's environment, or removes it given no
// value, as std::getenv and started programs then see it. False on error.
// Not thread-safe: the environment is the process's.
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);
} // namespace Quorvel::Platform
