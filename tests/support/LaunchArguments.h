#pragma once

#include <string>
#include <vector>

namespace Quorvel::Testing
{
// The arguments to give Poco::Process::launch so that the program receives
// `arguments` unchanged. On Windows Poco quotes only an argument with white
// space outside quotes, so an empty one or one in quotes would arrive
// changed: there each is quoted by the C run-time rules first.
std::vector<std::string> LaunchArguments(const std::vector<std::string>& arguments);
} // namespace Quorvel::Testing
