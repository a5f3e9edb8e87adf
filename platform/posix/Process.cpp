#include "platform/Process.h"

#include "platform/CommandLine.h"

#include <cerrno>
#include <cstdlib>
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
} // namespace

ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    ProcessOutcome outcome;
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t child = 0;
    // Whatever this process holds open (log file, sockets) stays out of the child.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return outcome;
    const bool spawned = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                         posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return outcome;
    outcome.started = true;

    int status = 0;
    pid_t waited = 0;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == child && WIFEXITED(status))
    {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

ProcessOutcome RunCommandLineAndWait(const std::string& commandLine)
{
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (arguments.empty() || arguments.front().empty())
        return ProcessOutcome();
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
