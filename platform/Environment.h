#pragma once

#include <optional>
#include <string>

namespace Quorvel::Platform
{
// A variable of the process's environment as UTF-8 (on Windows the C
// run-time's narrow copy is in the ANSI code page); none when unset.
std::optional<std::string> EnvironmentValue(const std::string& name);

// Sets a variable of the process's environment, or removes it given no
// value, as std::getenv and started programs then see it. False on error.
// Not thread-safe: the environment is the process's.
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);
} // namespace Quorvel::Platform
