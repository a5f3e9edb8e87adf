#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/windows/WideText.h"

#include <process.h>
#include <windows.h>

namespace Quorvel::Platform
{
namespace
{
// The command line a Windows program splits back into `arguments`, given in
// the narrow text `widen` reads.
std::wstring QuotedCommandLine(const std::vector<std::string>& arguments,
                               std::wstring (*widen)(const std::string&))
{
    std::wstring line;
    for (const std::string& argument : arguments)
    {
        if (!line.empty())
            line += L' ';
        const std::wstring wide = widen(argument);
        if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos)
        {
            line += wide;
            continue;
        }
        line += L'"';
        size_t backslashes = 0;
        for (wchar_t c : wide)
        {
            if (c == L'\\')
            {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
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
    return Run(Windows::WideFromAnsi(program), QuotedCommandLine(arguments, Windows::WideFromAnsi));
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
        parts.push_back(Windows::Utf8FromWide(QuotedCommandLine({argument}, Windows::WideFromUtf8)));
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
