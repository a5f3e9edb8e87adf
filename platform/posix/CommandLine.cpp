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
        arguments.emplace_back(all, start, end - start);
        start = end + 1;
    }
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> arguments;
    const size_t length = commandLine.size();
    size_t i = 0;
    for (;;)
    {
        while (i < length && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= length)
            break;

        std::string argument;
        bool inQuotes = false;
        while (i < length)
        {
            const char c = commandLine[i];
            if (!inQuotes && (c == ' ' || c == '\t'))
                break;
            if (c == '\\')
            {
                size_t backslashes = 0;
                while (i < length && commandLine[i] == '\\')
                {
                    ++backslashes;
                    ++i;
                }
                if (i < length && commandLine[i] == '"')
                {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1)
                    {
                        argument += '"';
                        ++i;
                    }
                    // An even run leaves the quote to act as a delimiter.
                }
                else
                {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"')
            {
                if (inQuotes && i + 1 < length && commandLine[i + 1] == '"')
                {
                    argument += '"';
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
} // namespace Quorvel::Platform
