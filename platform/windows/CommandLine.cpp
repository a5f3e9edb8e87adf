/*
 * Splits the process's command line by the system's rules into UTF-8 arguments, without the
 * program name.
 */
#include "platform/CommandLine.h"

#include "platform/windows/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace Quorvel::Platform
{
std::vector<std::string> ProcessArguments()
{
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Windows::Utf8FromWide(split[i]));
    // One call frees the array and its strings, hence the copies above.
    LocalFree(split);
    return arguments;
}
} // namespace Quorvel::Platform
