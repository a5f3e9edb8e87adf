/*
 * Turns one command-line string into separate arguments in a single left-to-right pass. The outer
 * loop skips blanks and starts an argument; the inner loop consumes characters until an unquoted
 * blank or the end of the text.
 */
#include "platform/CommandLine.h"

namespace Quorvel::Platform
{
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
        // Quoting state starts afresh for each argument; an unclosed quote runs to the end of the
        // text.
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
                    // Three backslashes and a quote give 3 / 2 = 1 backslash plus a literal quote;
                    // two give one backslash, and the quote is handled on the next pass.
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
        // Pushed even when empty, so "" still counts as an argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
} // namespace Quorvel::Platform
