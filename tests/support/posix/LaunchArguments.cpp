#include "tests/support/LaunchArguments.h"

namespace Quorvel::Testing
{
// Poco hands POSIX programs their arguments as they are.
std::vector<std::string> LaunchArguments(const std::vector<std::string>& arguments)
{
    return arguments;
}
} // namespace Quorvel::Testing
