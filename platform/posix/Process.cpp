#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/posix/ProcessTable.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Quorvel::Platform
{
namespace
{
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments)
{
    std::vector<char*> vector;
    vector.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        vector.push_back(const_cast<char*>(argument.c_str()));
    vector.push_back(nullptr);
    return vector;
}

// Marks every descriptor above standard error close-on-exec, so that an exec
// hands on only standard input, output and error; they stay usable if the
// exec fails.
void KeepOnlyStandardDescriptorsOnExec()
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11 lack the flag: mark them one by one.
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder))
    {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != own)
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    closedir(folder);
}

// 0, or the error number of what failed.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, bool ownGroup,
          pid_t& child)
{
    std::vector<char*> argv = ArgumentVector(arguments);
    // Whatever this process holds open (log file, sockets) stays out of the child.
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions))
        return error;
    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes))
    {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    // Group id 0: the child leads a new group named after its own pid.
    if (ownGroup)
    {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0)
        error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

void RecordStatus(int status, ProcessOutcome& outcome)
{
    if (WIFEXITED(status))
    {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        outcome.signal = WTERMSIG(status);
    }
}

// Waits for the child until `deadline`; true once it has been reaped.
bool ReapBefore(pid_t child, std::chrono::steady_clock::time_point deadline,
                ProcessOutcome& outcome)
{
    constexpr auto PollPeriod = std::chrono::milliseconds(20);
    for (;;)
    {
        int status = 0;
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child)
        {
            RecordStatus(status, outcome);
            return true;
        }
        if (waited < 0 && errno != EINTR)
            return true; // not our child any more: nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollPeriod);
    }
}

void ReapBlocking(pid_t child, ProcessOutcome& outcome)
{
    int status = 0;
    pid_t waited = 0;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == child)
        RecordStatus(status, outcome);
}

// True while a process other than a zombie is in `group`. A zombie is
// skipped: a hand-off child that ended is reparented to an init that need
// not reap it.
bool GroupHasLiveMembers(pid_t group)
{
    if (kill(-group, 0) != 0 && errno == ESRCH)
        return false;
    return ProcessTableHasLiveMember("/proc", group);
}

// Waits until no process is left in `group` or `deadline` passes; true when
// the group is empty.
bool GroupEmptyBefore(pid_t group, std::chrono::steady_clock::time_point deadline)
{
    constexpr auto PollPeriod = std::chrono::milliseconds(50);
    while (GroupHasLiveMembers(group))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollPeriod);
    }
    return true;
}

// Ends what is left of the group: politely, then for good after the grace.
void EndGroup(pid_t group, std::chrono::milliseconds grace)
{
    killpg(group, SIGTERM);
    if (!GroupEmptyBefore(group, std::chrono::steady_clock::now() + grace))
        killpg(group, SIGKILL);
}

// A limited run ends when the whole group has: an installer that hands off
// to a child and exits is not done yet. The leader's exit code is kept; a
// group that outlives the deadline counts as timed out and is ended.
void WaitForGroupAfterLeader(pid_t group, std::chrono::steady_clock::time_point deadline,
                             const ProcessLimits& limits, ProcessOutcome& outcome)
{
    const bool unlimited = limits.timeout.count() <= 0;
    const auto far = std::chrono::steady_clock::time_point::max();
    if (GroupEmptyBefore(group, unlimited ? far : deadline))
        return;
    outcome.timedOut = true;
    EndGroup(group, limits.grace);
}

// No limits: the child stays in the updater's group and is waited for as
// long as it runs.
ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessLimits* limits)
{
    ProcessOutcome outcome;
    const bool limited = limits != nullptr && limits->timeout.count() > 0;
    pid_t child = 0;
    if (const int error = Spawn(program, arguments, limits != nullptr, child))
    {
        outcome.startError = std::generic_category().message(error);
        return outcome;
    }
    outcome.started = true;
    if (!limited)
    {
        ReapBlocking(child, outcome);
        if (limits != nullptr)
            WaitForGroupAfterLeader(child, {}, *limits, outcome);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + limits->timeout;
    if (ReapBefore(child, deadline, outcome))
    {
        WaitForGroupAfterLeader(child, deadline, *limits, outcome);
        return outcome;
    }
    outcome.timedOut = true;
    killpg(child, SIGTERM);
    if (ReapBefore(child, std::chrono::steady_clock::now() + limits->grace, outcome))
    {
        // The leader is gone; members that ignored SIGTERM go with it.
        killpg(child, SIGKILL);
        return outcome;
    }
    killpg(child, SIGKILL);
    ReapBlocking(child, outcome);
    return outcome;
}
} // namespace

ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    return RunAndWait(program, arguments, nullptr);
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine,
                                     const ProcessLimits& limits)
{
    return RunAndWait(program, SplitCommandLine(commandLine), &limits);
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
    return RunAndWait(arguments.front(), arguments);
}

ProcessOutcome RunCommandLineAndWait(const std::string& program, const std::string& commandLine)
{
    return RunAndWait(program, SplitCommandLine(commandLine));
}

void ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv = ArgumentVector(arguments);
    KeepOnlyStandardDescriptorsOnExec();
    execv(program.c_str(), argv.data());
}

void ReplaceProcessWithCommandLine(const std::string& program, const std::vector<std::string>& parts)
{
    std::string commandLine;
    for (const std::string& part : parts)
    {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += part;
    }
    ReplaceProcess(program, SplitCommandLine(commandLine));
}

bool MakeOwnerExecutable(const std::string& path)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0)
        return false;
    if ((info.st_mode & S_IXUSR) != 0)
        return true;
    return chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) == 0;
}
} // namespace Quorvel::Platform
