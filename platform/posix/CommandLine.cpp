/*
 * Reads the process's arguments back from the kernel, which ends each with a NUL, and drops the
 * program name. Without a readable /proc the list is empty.
 */
#include "platform/CommandLine.h"

#include <fstream>
#include <iterator>

namespace Quorvel::Platform
{
std::vector<std::string> ProcessArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return {};
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < all.size())
    {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        // Empty arguments survive: "p\0\0x\0" gives "p", "" and "x".
        arguments.emplace_back(all, start, end - start);
        start = end + 1;
    }
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}
} // namespace Quorvel::Platform
