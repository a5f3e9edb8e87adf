/*
 * Sets a variable for this process, replacing an earlier value, or removes it when none is given.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace Quorvel::Platform
{
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        return ::setenv(name.c_str(), value->c_str(), 1) == 0;
    return ::unsetenv(name.c_str()) == 0;
}
} // namespace Quorvel::Platform
