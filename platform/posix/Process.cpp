#include "platform/Process.h"

#include "platform/CommandLine.h"

#include <cerrno>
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
} // namespace

ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    ProcessOutcome outcome;
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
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
