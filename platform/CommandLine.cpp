#include "platform/CommandLine.h"

namespace Quorvel::Platform
{
namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A run of backslashes at `i`, which ends after it (and after a quote the run
// escapes).
void ReadBackslashes(const std::string& commandLine, size_t& i, std::string& argument)
{
    size_t backslashes = 0;
    while (i < commandLine.size() && commandLine[i] == '\\')
    {
        ++backslashes;
        ++i;
    }
    if (i >= commandLine.size() || commandLine[i] != '"')
    {
        argument.append(backslashes, '\\');
        return;
    }
    argument.append(backslashes / 2, '\\');
    // An even run leaves the quote to act as a delimiter.
    if (backslashes % 2 == 1)
    {
        argument += '"';
        ++i;
    }
}

// The argument that starts at `i`; `i` ends at the blank after it, or at the end.
std::string ReadArgument(const std::string& commandLine, size_t& i)
{
    const size_t length = commandLine.size();
    std::string argument;
    bool inQuotes = false;
    while (i < length)
    {
        const char c = commandLine[i];
        if (!inQuotes && IsBlank(c))
            break;
        if (c == '\\')
        {
            ReadBackslashes(commandLine, i, argument);
            continue;
        }
        if (c == '"' && inQuotes && i + 1 < length && commandLine[i + 1] == '"')
        {
            argument += '"';
            i += 2;
            continue;
        }
        if (c == '"')
            inQuotes = !inQuotes;
        else
            argument += c;
        ++i;
    }
    return argument;
}
} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true)
    {
        while (i < commandLine.size() && IsBlank(commandLine[i]))
            ++i;
        if (i >= commandLine.size())
            return arguments;
        arguments.push_back(ReadArgument(commandLine, i));
    }
}
} // namespace Quorvel::Platform
