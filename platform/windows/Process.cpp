#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/windows/LastError.h"
#include "platform/windows/WideText.h"

#include <io.h>
#include <process.h>
#include <stdlib.h>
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

// Starts the program in a job object of its own, so that a time-out ends the
// processes it started too, and waits for it within the limits (none: no
// time-out).
ProcessOutcome Run(const std::wstring& program, std::wstring commandLine,
                   const ProcessLimits* limits = nullptr)
{
    ProcessOutcome outcome;
    const HANDLE job = limits != nullptr ? CreateJobObjectW(nullptr, nullptr) : nullptr;
    if (limits != nullptr && job == nullptr)
    {
        outcome.startError = Windows::LastErrorText();
        return outcome;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle is inherited: the child gets standard input, output and error only.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        job != nullptr ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup,
                        &process))
    {
        outcome.startError = Windows::LastErrorText();
        if (job != nullptr)
            CloseHandle(job);
        return outcome;
    }
    outcome.started = true;
    if (job != nullptr)
    {
        AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    DWORD wait = INFINITE;
    if (limits != nullptr && limits->timeout.count() > 0)
        wait = static_cast<DWORD>(limits->timeout.count());
    DWORD waited = WaitForSingleObject(process.hProcess, wait);
    if (waited == WAIT_TIMEOUT)
    {
        // A job has no polite step: its processes end at once.
        outcome.timedOut = true;
        TerminateJobObject(job, 1);
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(limits->grace.count()));
    }
    DWORD exitCode = 0;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &exitCode))
    {
        outcome.exited = true;
        outcome.exitCode = static_cast<int>(exitCode);
    }
    CloseHandle(process.hProcess);
    if (job != nullptr)
        CloseHandle(job);
    return outcome;
}

// The C run-time's highest descriptor count.
constexpr int DescriptorLimit = 2048;

void IgnoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

// _wexecv hands the new program every open descriptor of the C run-time (the
// log file among them); only standard input, output and error may reach it.
void CloseDescriptorsAboveStandardError()
{
    // Asking about a descriptor that is not open counts as an invalid
    // parameter, which would end the process.
    const _invalid_parameter_handler previous = _set_invalid_parameter_handler(IgnoreInvalidParameter);
    for (int fd = 3; fd < DescriptorLimit; ++fd)
        if (_get_osfhandle(fd) != -1)
            _close(fd);
    _set_invalid_parameter_handler(previous);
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
    {
        ProcessOutcome outcome;
        outcome.startError = "the command line names no program";
        return outcome;
    }
    return Run(Windows::WideFromAnsi(arguments.front()), Windows::WideFromAnsi(commandLine));
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine)
{
    return Run(Windows::WideFromAnsi(program), Windows::WideFromAnsi(commandLine));
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine,
                                     const ProcessLimits& limits)
{
    return Run(Windows::WideFromAnsi(program), Windows::WideFromAnsi(commandLine), &limits);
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
    CloseDescriptorsAboveStandardError();
    if (_wexecv(Windows::WideFromUtf8(program).c_str(), argv.data()) != -1)
        _exit(0);
}

bool MakeOwnerExecutable(const std::string& path)
{
    // Windows runs a file by its extension: there is no bit to set.
    return GetFileAttributesW(Windows::WideFromAnsi(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace Quorvel::Platform
