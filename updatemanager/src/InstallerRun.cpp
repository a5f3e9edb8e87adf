#include "updatemanager/src/Installer.h"

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/VerifiedInstaller.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"
#include "platform/CommandLine.h"
#include "platform/PackageInstaller.h"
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

// What the system said about the start, beside the outcome proper.
void LogStart(const std::string& path, const Platform::ProcessOutcome& outcome)
{
    const char* const Category = LogCategories::Install;
    if (outcome.declined)
        QUORVEL_LOG(Category, LogError,
                    "Installer " << path << " was not run: the user declined to give it "
                                 << "administrator rights (" << outcome.startError << ")");
    else if (!outcome.started)
        QUORVEL_LOG(Category, LogError,
                    "Installer " << path << " could not be started: " << outcome.startError);
    if (outcome.elevated)
        QUORVEL_LOG(Category, LogNotice,
                    "Installer " << path << " needs administrator rights: started through runas");
    if (!outcome.groupError.empty())
        QUORVEL_LOG(Category, LogWarning,
                    "Installer " << path << " runs alone (" << outcome.groupError
                                 << "): programs it starts are not waited for");
}

void LogInstallerEnd(const std::string& path, const Platform::ProcessOutcome& outcome,
                     std::chrono::seconds timeout)
{
    const char* const Category = LogCategories::Install;
    LogStart(path, outcome);
    if (!outcome.started)
        return;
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

// msiexec's own parser reads the package path: a Windows path holds no
// quote, so plain quotes delimit it.
std::string PackageCommandLine(const std::string& program, const std::string& package,
                               bool silent, const std::string& arguments)
{
    std::string commandLine = Platform::QuoteCommandLineArgument(program) + " /i \"" + package + "\"";
    commandLine += silent ? " /qn /norestart" : " /norestart";
    if (!arguments.empty())
        commandLine += " " + arguments;
    return commandLine;
}

// Windows Installer: 3010 (ERROR_SUCCESS_REBOOT_REQUIRED) and 1641
// (ERROR_SUCCESS_REBOOT_INITIATED) are installs that the next start of the
// computer completes.
bool IsRestartCode(int code)
{
    return code == 3010 || code == 1641;
}

enum class PackageEnd
{
    Failed,
    Installed,
    InstalledOnRestart,
};

PackageEnd ReadPackageEnd(const std::string& path, const Platform::ProcessOutcome& outcome,
                          std::chrono::seconds timeout)
{
    const char* const Category = LogCategories::Install;
    if (!outcome.started || outcome.timedOut || !outcome.exited)
    {
        LogInstallerEnd(path, outcome, timeout);
        return PackageEnd::Failed;
    }
    LogStart(path, outcome);
    const int code = outcome.exitCode;
    if (code == 0)
    {
        QUORVEL_LOG(Category, LogNotice, "Package " << path << " installed");
        return PackageEnd::Installed;
    }
    const std::string message = Platform::PackageInstallerMessage(code);
    if (IsRestartCode(code))
    {
        QUORVEL_LOG(Category, LogWarning,
                    "Package " << path << " installed; the computer must restart to complete it: "
                               << message);
        return PackageEnd::InstalledOnRestart;
    }
    QUORVEL_LOG(Category, LogError, "Package " << path << " failed: " << message);
    return PackageEnd::Failed;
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
    // The extension rule of zip archives holds for packages too: byte for byte.
    const std::string extension = InstallerExtension(installerPath);
    const bool archive = extension == ".zip";
    const bool package = extension == ".msi";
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
    // A file the publisher did not sign ends like one with a bad checksum.
    if (!allowedPublishers.empty() &&
        !SignedByAllowedPublisher(Platform::CheckCodeSignature(taken.Path().string()),
                                  allowedPublishers, installerPath.string()))
    {
        taken.Discard();
        return ProductStatus::Error;
    }
    const bool installed = package ? RunPackage(taken.Path().string(), silent, installerPath.string())
                                   : RunInstaller(taken.Path().string(), silent, installerPath.string());
    return installed ? ProductStatus::InstallComplete : ProductStatus::Error;
}

Platform::ProcessLimits Installer::RunLimits(bool silent) const
{
    // An interactive installer waits for its user, who may take any time.
    Platform::ProcessLimits limits;
    if (silent)
        limits.timeout = timeout;
    return limits;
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
    const Platform::ProcessOutcome outcome = Platform::RunCommandLineAndWait(
        program, ProgramCommandLine(program, silent, arguments), RunLimits(silent));
    arguments.clear();
    LogInstallerEnd(shownAs, outcome, timeout);
    return outcome.Succeeded() && !outcome.timedOut;
}

bool Installer::RunPackage(const std::string& path, bool silent, const std::string& shownAs)
{
    QUORVEL_LOG(LogCategories::Install, LogInfo,
                "Open" << (silent ? " silent" : "") << " package " << shownAs);
    const std::string program = Platform::PackageInstallerProgram();
    if (program.empty())
    {
        arguments.clear();
        QUORVEL_LOG(LogCategories::Install, LogError,
                    "Package " << shownAs << " not run: this system has no installer of MSI packages");
        return false;
    }
    const Platform::ProcessOutcome outcome = Platform::RunCommandLineAndWait(
        program, PackageCommandLine(program, UnquotedProgram(path), silent, arguments),
        RunLimits(silent));
    arguments.clear();
    const PackageEnd end = ReadPackageEnd(shownAs, outcome, timeout);
    restartRequired = end == PackageEnd::InstalledOnRestart;
    return end != PackageEnd::Failed;
}

bool RunUninstaller(const std::string& path, bool silent)
{
    QUORVEL_LOG(LogCategories::Install, LogInfo,
                "Open" << (silent ? " silent" : "") << " uninstaller " << path);
    return RunProgram(path, silent, "");
}
} // namespace Quorvel::UpdateManager
