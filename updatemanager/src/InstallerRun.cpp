#include "updatemanager/src/Installer.h"

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/VerifiedInstaller.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"

#include <boost/filesystem/operations.hpp>

#include <string>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
// A caller may hand the path wrapped in double quotes; an installer path of
// its own never starts with one (it is absolute or names a file), so only a
// leading quote marks quoting, and then a trailing one closes it.
std::string UnquotedProgram(const std::string& path)
{
    if (path.empty() || path.front() != '"')
        return path;
    std::string program = path.substr(1);
    if (!program.empty() && program.back() == '"')
        program.pop_back();
    return program;
}

// The command line an installer or uninstaller gets: its path quoted so that
// it splits back exactly (a name from the URL may hold quotes or end in a
// backslash), "/VERYSILENT" for a silent run, then the caller's arguments.
std::string ProgramCommandLine(const std::string& program, bool silent, const std::string& arguments)
{
    std::string commandLine = Platform::QuoteCommandLineArgument(program);
    if (silent)
        commandLine += " /VERYSILENT";
    if (!arguments.empty())
        commandLine += " " + arguments;
    return commandLine;
}

// The program at the unquoted path is started, whatever the command line's
// first argument reads as; true for exit code 0.
bool RunProgram(const std::string& path, bool silent, const std::string& arguments)
{
    const std::string program = UnquotedProgram(path);
    return Platform::RunCommandLineAndWait(program, ProgramCommandLine(program, silent, arguments))
        .Succeeded();
}

void LogInstallerEnd(const std::string& path, const Platform::ProcessOutcome& outcome,
                     std::chrono::seconds timeout)
{
    const char* const Category = LogCategories::Install;
    if (!outcome.started)
    {
        QUORVEL_LOG(Category, LogError,
                    "Installer " << path << " could not be started: " << outcome.startError);
        return;
    }
    if (outcome.timedOut)
        QUORVEL_LOG(Category, LogError,
                    "Installer " << path << " still running after " << timeout.count()
                                 << " s: its process group was ended");
    if (outcome.exited)
    {
        QUORVEL_LOG(Category, outcome.exitCode == 0 ? LogNotice : LogError,
                    "Installer " << path << " exited with code " << outcome.exitCode);
        return;
    }
    // A job object's end (Windows) has no signal to name: the time-out line says it.
    if (outcome.signal != 0)
        QUORVEL_LOG(Category, LogError,
                    "Installer " << path << " ended by signal " << outcome.signal);
    else if (!outcome.timedOut)
        QUORVEL_LOG(Category, LogError, "Installer " << path << " ended without an exit code");
}
} // namespace

void Installer::RunInstallJob()
{
    const std::string path = installerPath.string();
    QUORVEL_LOG(LogCategories::Install, LogInfo, "Run " << path << " " << arguments);
    progress = -1.0;
    running = true;
    try
    {
        if (!fs::exists(installerPath))
        {
            QUORVEL_LOG(LogCategories::Install, LogError, QuotedPath(path) << " does not exist");
            status = ProductStatus::UpdateNeeded;
        }
        else
        {
            status = RunTakenInstaller();
        }
    }
    catch (const fs::filesystem_error& error)
    {
        // The status stays InstallInProgress: nothing was run.
        QUORVEL_LOG(LogCategories::Install, LogError, "Failed to run installer: " << error.what());
    }
    running = false;
}

ProductStatus Installer::RunTakenInstaller()
{
    const bool archive = InstallerExtension(installerPath) == ".zip";
    // What runs is the file that is checked: it leaves the shared path first.
    VerifiedInstaller taken(installerPath);
    switch (taken.Take(expectedSize, expectedChecksum))
    {
    case VerifiedInstaller::Outcome::Missing:
        return ProductStatus::UpdateNeeded;
    case VerifiedInstaller::Outcome::Mismatch:
        return ProductStatus::Error;
    case VerifiedInstaller::Outcome::Ready:
        break;
    }
    if (archive)
        return ExtractArchive(taken.Path(), installerPath) ? ProductStatus::InstallComplete
                                                           : ProductStatus::Error;
    return RunInstaller(taken.Path().string(), silent, installerPath.string()) ? ProductStatus::InstallComplete
                                                       : ProductStatus::Error;
}

bool Installer::RunInstaller(const std::string& path, bool silent)
{
    return RunInstaller(path, silent, path);
}

bool Installer::RunInstaller(const std::string& path, bool silent, const std::string& shownAs)
{
    QUORVEL_LOG(LogCategories::Install, LogInfo,
                "Open" << (silent ? " silent" : "") << " installer " << shownAs);
    const std::string program = UnquotedProgram(path);
    // A downloaded file carries no execute permission.
    Platform::MakeOwnerExecutable(program);
    // An interactive installer waits for its user, who may take any time.
    Platform::ProcessLimits limits;
    if (silent)
        limits.timeout = timeout;
    const Platform::ProcessOutcome outcome = Platform::RunCommandLineAndWait(
        program, ProgramCommandLine(program, silent, arguments), limits);
    arguments.clear();
    LogInstallerEnd(shownAs, outcome, timeout);
    return outcome.Succeeded() && !outcome.timedOut;
}

bool RunUninstaller(const std::string& path, bool silent)
{
    QUORVEL_LOG(LogCategories::Install, LogInfo,
                "Open" << (silent ? " silent" : "") << " uninstaller " << path);
    return RunProgram(path, silent, "");
}
} // namespace Quorvel::UpdateManager
