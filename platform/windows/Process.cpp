#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/windows/WideText.h"

#include <process.h>
#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
// The command line a Windows program splits back into `arguments`.
std::string JoinedCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
    {
        if (!line.empty())
            line += ' ';
        line += QuoteCommandLineArgument(argument);
    }
    return line;
}

ProcessOutcome Run(const std::wstring& program, std::wstring commandLine)
{
    ProcessOutcome outcome;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return outcome;
    outcome.started = true;
    CloseHandle(process.hThread);
    DWORD exitCode = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &exitCode))
    {
        outcome.exited = true;
        outcome.exitCode = static_cast<int>(exitCode);
    }
    CloseHandle(process.hProcess);
    return outcome;
}
} // namespace

ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    return Run(Windows::WideFromAnsi(program), Windows::WideFromAnsi(JoinedCommandLine(arguments)));
}

ProcessOutcome RunCommandLineAndWait(const std::string& commandLine)
{
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (arguments.empty() || arguments.front().empty())
        return ProcessOutcome();
    return Run(Windows::WideFromAnsi(arguments.front()), Windows::WideFromAnsi(commandLine));
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine)
{
    return Run(Windows::WideFromAnsi(program), Windows::WideFromAnsi(commandLine));
}

void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> parts;
    parts.reserve(arguments.size());
    for (const std::string& argument : arguments)
        parts.push_back(QuoteCommandLineArgument(argument));
    ReplaceProcessWithCommandLine(program, parts);
}

void ReplaceProcessWithCommandLine(const std::string& program, const std::vector<std::string>& parts)
{
    // The wide form of _execv: the same rules (the current folder only, the
    // extensions .com, .exe, .bat and .cmd tried in turn, the parts joined by
    // single spaces), with the UTF-8 text carried in full.
    std::vector<std::wstring> wide;
    wide.reserve(parts.size());
    for (const std::string& part : parts)
        wide.push_back(Windows::WideFromUtf8(part));
    std::vector<const wchar_t*> argv;
    for (const std::wstring& part : wide)
        argv.push_back(part.c_str());
    argv.push_back(nullptr);
    fflush(nullptr);
    if (_wexecv(Windows::WideFromUtf8(program).c_str(), argv.data()) != -1)
        _exit(0);
}

bool MakeOwnerExecutable(const std::string& path)
{
    // Windows runs a file by its extension: there is no bit to set.
    return GetFileAttributesW(Windows::WideFromAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace Quorvel::Platform
