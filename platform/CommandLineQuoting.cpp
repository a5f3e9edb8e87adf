#include "platform/CommandLine.h"

namespace Quorvel::Platform
{
std::string QuoteCommandLineArgument(const std::string& argument)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }
        if (c == '"')
        {
            // 2n+1 backslashes and the quote read back as n backslashes and a quote.
            quoted.append(2 * backslashes + 1, '\\');
        }
        else
        {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, 2n backslashes read back as n.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}
} // namespace Quorvel::Platform
