#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/windows/LastError.h"
#include "platform/windows/ProcessStart.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cwctype>
#include <utility>

#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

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

// MinGW's headers leave it out.
#ifndef ERROR_ELEVATION_REQUIRED
constexpr DWORD ERROR_ELEVATION_REQUIRED = 740;
#endif

using Windows::ClassifyStartError;
using Windows::ErrorText;
using Windows::LastErrorText;
using Windows::StartFailure;

// The answers the tests put in place of the system's (ProcessStart.h).
std::atomic<unsigned long> simulatedCreateError{0};
std::atomic<unsigned long> simulatedElevatedError{0};

// Owns a handle; closes it once.
class OwnedHandle
{
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE Get() const { return handle; }
    void Reset(HANDLE other = nullptr)
    {
        if (handle != nullptr)
            CloseHandle(handle);
        handle = other;
    }

private:
    HANDLE handle;
};

bool IsBatchFile(const std::wstring& program)
{
    if (program.size() < 4)
        return false;
    std::wstring extension = program.substr(program.size() - 4);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(towlower(c));
    return extension == L".bat" || extension == L".cmd";
}

// The system starts a batch file through cmd.exe, but not from a path of
// MAX_PATH characters or more; cmd.exe itself runs it from there, so it is
// named here as the system would have started it. False when the system
// folder is unknown.
bool BatchThroughCommandProcessor(std::wstring& program, std::wstring& commandLine)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    program = std::wstring(folder, length) + L"\\cmd.exe";
    // /s: the outer quotes go, whatever the command line holds.
    commandLine = L"cmd.exe /d /s /c \"" + commandLine + L"\"";
    return true;
}

// 0, or the system's error. Suspended, a process joins its job before it
// can start a child of its own.
DWORD CreateProgram(std::wstring program, std::wstring commandLine, bool suspended,
                    PROCESS_INFORMATION& process)
{
    if (const DWORD simulated = simulatedCreateError.load())
        return simulated;
    if (program.size() >= MAX_PATH && IsBatchFile(program) &&
        !BatchThroughCommandProcessor(program, commandLine))
        return ERROR_FILENAME_EXCED_RANGE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // No handle is inherited: the child gets standard input, output and error only.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process))
        return 0;
    return GetLastError();
}

// The command line without its first argument, which names the program:
// the shell takes the program apart. argv[0] ends at the next quote when it
// starts with one, else at the first blank.
std::wstring ParametersAfterProgram(const std::wstring& commandLine)
{
    std::size_t end = 0;
    if (!commandLine.empty() && commandLine.front() == L'"')
    {
        end = commandLine.find(L'"', 1);
        end = end == std::wstring::npos ? commandLine.size() : end + 1;
    }
    else
    {
        end = commandLine.find_first_of(L" \t");
        end = end == std::wstring::npos ? commandLine.size() : end;
    }
    const std::size_t first = commandLine.find_first_not_of(L" \t", end);
    return first == std::wstring::npos ? std::wstring() : commandLine.substr(first);
}

// Starts the program through the shell's "runas" verb, which asks the user
// for administrator rights; its process handle, or null and the error.
HANDLE StartElevated(const std::wstring& program, const std::wstring& commandLine, DWORD& error)
{
    if ((error = simulatedElevatedError.load()) != 0)
        return nullptr;
    // The shell's verbs may need COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring parameters = ParametersAfterProgram(commandLine);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&info) != FALSE;
    error = started ? 0 : GetLastError();
    if (SUCCEEDED(com))
        CoUninitialize();
    if (started && info.hProcess == nullptr)
        error = ERROR_INVALID_HANDLE; // started through DDE: nothing to wait for
    return error == 0 ? info.hProcess : nullptr;
}

// Puts a started process into the job; without one only the process itself
// is waited for and ended, and the outcome says why. Windows 7 refuses a
// second job to a process that already runs in one.
void JoinJob(OwnedHandle& job, HANDLE process, ProcessOutcome& outcome)
{
    if (job.Get() == nullptr || AssignProcessToJobObject(job.Get(), process))
        return;
    outcome.groupError = "no job object: " + LastErrorText();
    job.Reset();
}

// The elevated start after the system asked for it; false when it did not run.
bool StartAsAdministrator(const std::wstring& program, const std::wstring& commandLine,
                          OwnedHandle& job, OwnedHandle& process, ProcessOutcome& outcome)
{
    DWORD error = 0;
    process.Reset(StartElevated(program, commandLine, error));
    if (process.Get() == nullptr)
    {
        outcome.declined = ClassifyStartError(error) == StartFailure::Declined;
        outcome.startError = ErrorText(error);
        return false;
    }
    outcome.started = true;
    outcome.elevated = true;
    // It runs already: what it starts before it joins stays outside the job.
    JoinJob(job, process.Get(), outcome);
    return true;
}

// Starts the program, in the job when there is one; false when it did not run.
bool Start(const std::wstring& program, std::wstring commandLine, OwnedHandle& job,
           OwnedHandle& process, ProcessOutcome& outcome)
{
    PROCESS_INFORMATION info{};
    const DWORD error = CreateProgram(program, commandLine, job.Get() != nullptr, info);
    if (error != 0)
    {
        if (ClassifyStartError(error) == StartFailure::NeedsElevation)
            return StartAsAdministrator(program, commandLine, job, process, outcome);
        outcome.startError = ErrorText(error);
        return false;
    }
    outcome.started = true;
    process.Reset(info.hProcess);
    JoinJob(job, info.hProcess, outcome);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    return true;
}

using Clock = std::chrono::steady_clock;

// Waits for the handle until `deadline`, in steps a DWORD can hold (a
// time-out of many days does not wrap round); true once it is signalled.
bool SignalledBefore(HANDLE handle, Clock::time_point deadline)
{
    constexpr long long LongestStep = 0x7FFFFFFF;
    for (;;)
    {
        DWORD step = INFINITE;
        if (deadline != Clock::time_point::max())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now()).count();
            step = static_cast<DWORD>(std::max(0LL, std::min<long long>(left, LongestStep)));
        }
        const DWORD waited = WaitForSingleObject(handle, step);
        if (waited == WAIT_OBJECT_0)
            return true;
        if (waited != WAIT_TIMEOUT || Clock::now() >= deadline)
            return false;
    }
}

// True once no process is left in the job, false when `deadline` passes
// first. A job the system cannot describe counts as empty.
bool JobEmptyBefore(HANDLE job, Clock::time_point deadline)
{
    constexpr auto PollPeriod = std::chrono::milliseconds(50);
    for (;;)
    {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollPeriod);
    }
}

void RecordExitCode(HANDLE process, ProcessOutcome& outcome)
{
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode))
        return;
    outcome.exited = true;
    outcome.exitCode = static_cast<int>(exitCode);
}

// The run ends when the program and every process of its job have: an
// installer that hands off to a child and exits is still installing.
void Wait(HANDLE process, HANDLE job, const ProcessLimits* limits, ProcessOutcome& outcome)
{
    const bool limited = limits != nullptr && limits->timeout.count() > 0;
    const Clock::time_point deadline = limited ? Clock::now() + limits->timeout : Clock::time_point::max();
    const bool ended = SignalledBefore(process, deadline);
    if (ended)
    {
        RecordExitCode(process, outcome);
        if (job == nullptr || JobEmptyBefore(job, deadline))
            return;
    }
    // A job has no polite step: its processes end at once.
    outcome.timedOut = true;
    if (job != nullptr)
        TerminateJobObject(job, 1);
    else
        TerminateProcess(process, 1);
    if (!ended && limits != nullptr)
        SignalledBefore(process, Clock::now() + limits->grace);
}

// Starts the program in a job object of its own, so that the wait and a
// time-out reach the processes it starts too (none: no time-out, no job).
ProcessOutcome Run(const std::wstring& program, std::wstring commandLine,
                   const ProcessLimits* limits = nullptr)
{
    ProcessOutcome outcome;
    OwnedHandle job(limits != nullptr ? CreateJobObjectW(nullptr, nullptr) : nullptr);
    if (limits != nullptr && job.Get() == nullptr)
    {
        outcome.startError = Windows::LastErrorText();
        return outcome;
    }
    OwnedHandle process;
    if (Start(program, std::move(commandLine), job, process, outcome))
        Wait(process.Get(), job.Get(), limits, outcome);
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

namespace Windows
{
StartFailure ClassifyStartError(unsigned long error)
{
    if (error == ERROR_ELEVATION_REQUIRED)
        return StartFailure::NeedsElevation;
    if (error == ERROR_CANCELLED)
        return StartFailure::Declined;
    return StartFailure::Refused;
}

void SetStartErrorsForTests(unsigned long create, unsigned long elevated)
{
    simulatedCreateError = create;
    simulatedElevatedError = elevated;
}
} // namespace Windows

ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    return Run(Windows::WideFromUtf8(program), Windows::WideFromUtf8(JoinedCommandLine(arguments)));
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
    return Run(Windows::WideFromUtf8(arguments.front()), Windows::WideFromUtf8(commandLine));
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine)
{
    return Run(Windows::WideFromUtf8(program), Windows::WideFromUtf8(commandLine));
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine,
                                     const ProcessLimits& limits)
{
    return Run(Windows::WideFromUtf8(program), Windows::WideFromUtf8(commandLine), &limits);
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
    return GetFileAttributesW(Windows::WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace Quorvel::Platform
