/*
 * Quotes each argument for Windows, where a new process receives one command line and splits it
 * into arguments itself.
 */
#include "tests/support/LaunchArguments.h"

#include "platform/CommandLine.h"

namespace Quorvel::Testing
{
std::vector<std::string> LaunchArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> quoted;
    quoted.reserve(arguments.size());
    for (const std::string& argument : arguments)
        quoted.push_back(Platform::QuoteCommandLineArgument(argument));
    return quoted;
}
} // namespace Quorvel::Testing
