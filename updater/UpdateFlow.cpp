#include "updater/UpdateFlow.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/OutsideText.h"
#include "common/UrlPassword.h"

#include "updatemanager/release/OwnFileNames.h"
#include "updatemanager/src/DownloadFolder.h"
#include "updatemanager/src/HttpText.h"
#include "updatemanager/src/ProductDefinition.h"
#include "updatemanager/src/ProductStatus.h"

#include <boost/filesystem/operations.hpp>

#include <exception>
#include <iostream>
#include <thread>

namespace Quorvel::Updater
{
using Quorvel::UpdateManager::ProductChangedEvent;
using Quorvel::UpdateManager::ProductDefinition;
using Quorvel::UpdateManager::ProductRecord;
using Quorvel::UpdateManager::ProductStatus;
using Quorvel::UpdateManager::ResourcesOutcome;

namespace
{
const char* const DownloadingMessage = "Downloading latest version...";
const char* const InstallingMessage = "Install in progress...";
const char* const UpdateFailedMessage = "Update failed.";
const char* const InstallFailedMessage = "Install failed.";

// Counts restarts with no progress between them: calls one to five of RestartDownload launch
// again, the sixth fails the update.
constexpr int32_t MaxDownloadRestarts = 5;
constexpr auto RestartPause = std::chrono::milliseconds(200);

// ": CAUSE" for a final line, nothing without a cause.
std::string WithCause(const std::string& cause)
{
    // Causes quote the server (a status's reason, a refusal's versions).
    return cause.empty() ? "" : ": " + EscapeOutsideText(cause);
}

std::string ServerOrDefault(const std::string& server)
{
    return server.empty() ? std::string(BuildSettings::DefaultServer) : server;
}

// The up-to-date line's note of a newer release the rollout holds back.
std::string HeldBackNote(const Quorvel::UpdateManager::ProductDescription& description)
{
    if (!description.heldBack)
        return "";
    return " (release " + description.latestVersion + " is held back by the staged rollout)";
}

// A download that an earlier run left paused, interrupted or complete still counts as an available
// update, since the product itself has not been installed yet.
bool UpdateExists(ProductStatus status)
{
    switch (status)
    {
    case ProductStatus::UpdateNeeded:
    case ProductStatus::DownloadPaused:
    case ProductStatus::DownloadInterrupted:
    case ProductStatus::InstallerAvailable:
        return true;
    default:
        return false;
    }
}
} // namespace

UpdateFlow::UpdateFlow(UpdateFlowView& flowView, const FlowSettings& flowSettings)
    : updateManager(flowSettings.scannerPath, ServerOrDefault(flowSettings.server)),
      productKey{flowSettings.sku, Quorvel::UpdateManager::SoftType},
      view(flowView),
      settings(flowSettings)
{
    if (!settings.affinity.empty())
        updateManager.requestFields = {{BuildSettings::AffinityField, settings.affinity}};
    updateManager.channel = settings.affinity;
    updateManager.ignoreRollout = settings.ignoreRollout;
    if (settings.installerTimeoutSeconds >= 0)
        updateManager.installerTimeout = std::chrono::seconds(settings.installerTimeoutSeconds);
}

UpdateFlow::~UpdateFlow()
{
    // The manager must forget this listener before the members are destroyed, or its own
    // destruction could call back into a flow that is half gone.
    Stop();
}

void UpdateFlow::Stop()
{
    // Also runs, through the destructor, for a flow that ended before Start registered it.
    updateManager.RemoveListener(this);
}

std::string UpdateFlow::InstalledVersion()
{
    if (const ProductRecord* record = FindProduct(); record != nullptr && !record->description.localVersion.empty())
        return record->description.localVersion;
    return settings.installedVersion.empty() ? std::string("0.0") : settings.installedVersion;
}

// Why the scanner file gives no definition: the log has the loader's details.
std::string UpdateFlow::ScannerProblem() const
{
    const std::string file = "the scanner file " + settings.scannerPath;
    boost::system::error_code code;
    if (!boost::filesystem::exists(settings.scannerPath, code))
        return file + " does not exist";
    if (!updateManager.scanner.IsLoaded())
        return file + " cannot be read as a scanner definition (the log says why)";
    return file + " does not describe product " + productKey.sku;
}

bool UpdateFlow::Definition(ProductDefinition& definition)
{
    definition.sku = productKey.sku;
    definition.type = productKey.type;
    definition.name = productKey.sku;
    definition.localVersion =
        settings.installedVersion.empty() ? std::string("0.0") : settings.installedVersion;
    if (settings.scannerPath.empty())
        return true;
    if (!updateManager.scanner.IsLoaded() || !updateManager.scanner.HasProduct(productKey))
    {
        Fail(ExitCode::BadCommandLine, ScannerProblem(), "");
        return false;
    }
    definition = updateManager.scanner.FindProduct(productKey);
    // The updater is there to ask the server, whatever the file says.
    definition.getResources = true;
    if (!settings.installedVersion.empty())
        definition.localVersion = settings.installedVersion;
    return true;
}

bool UpdateFlow::Process()
{
    ProductDefinition definition;
    if (!Definition(definition))
        return false;
    const ResourcesOutcome answer = updateManager.ProcessProduct(definition);
    const std::string server = MaskUrlPassword(ServerOrDefault(settings.server));
    if (answer == ResourcesOutcome::Unreachable || answer == ResourcesOutcome::Unusable)
    {
        Fail(ExitCode::ServerUnreachable,
             (answer == ResourcesOutcome::Unreachable
                  ? "the resources server " + server + " could not be reached"
                  : "the resources server " + server + " gave no usable answer") +
                 WithCause(updateManager.LastRequestFailure()),
             "");
        return false;
    }
    const ProductRecord* record = FindProduct();
    if (record == nullptr)
    {
        Fail(ExitCode::Failure, "product " + productKey.sku + " is missing", "");
        return false;
    }
    const ProductStatus status = record->installer.status;
    if (answer == ResourcesOutcome::NotFound || status == ProductStatus::Unknown)
    {
        Fail(ExitCode::ProductUnknown,
             "the resources server " + server + " has no release of product " + productKey.sku,
             "");
        return false;
    }
    if (status == ProductStatus::UnsupportedPlatform)
    {
        Fail(ExitCode::PlatformUnsupported,
             "version " + EscapeOutsideText(record->description.latestVersion) + " of " + productKey.sku +
                 " does not support this platform",
             "");
        return false;
    }
    if (status == ProductStatus::Error)
    {
        Fail(ExitCode::Failure, "product " + productKey.sku + " cannot be updated", "");
        return false;
    }
    return true;
}

bool UpdateFlow::TakeLock()
{
    const boost::filesystem::path folder = updateManager.DownloadFolderFor(productKey.sku);
    if (folder.empty() || !Quorvel::UpdateManager::CreateProductDownloadFolder(folder))
    {
        Fail(ExitCode::DownloadFailed, "the download folder for " + productKey.sku +
                                           " cannot be made", "");
        return false;
    }
    const std::string lockPath = (folder / (productKey.sku + Quorvel::UpdateManager::LockSuffix)).string();
    switch (productLock.TryAcquire(lockPath))
    {
    case Platform::ExclusiveFileLock::Result::Acquired:
        return true;
    case Platform::ExclusiveFileLock::Result::HeldElsewhere:
        Fail(ExitCode::AnotherUpdaterRunning,
             "another updater is already running for product " + productKey.sku, "");
        return false;
    case Platform::ExclusiveFileLock::Result::Failed:
        break;
    }
    // Nothing was downloaded: the folder is not as the updater left it.
    Fail(ExitCode::Failure, "the lock file " + lockPath + " cannot be opened", "");
    return false;
}

bool UpdateFlow::Start()
{
    retryCount = 0;
    if (!Process())
        return false;
    updateManager.AddListener(this);

    const ProductRecord* record = FindProduct();
    if (record->installer.status == ProductStatus::UpToDate)
    {
        outcome = ExitCode::Success;
        outcomeText = productKey.sku + " " + record->description.localVersion + " is up to date" +
                      HeldBackNote(record->description);
        relaunchRequested = true;
        return false;
    }
    // The lock comes after the server's answer, so that a product that cannot
    // be updated leaves no folder behind; until then the flow only reads the
    // folder, and the first updater deletes nothing there a reader could mind.
    // A URL without a file name is such a product: the download is refused.
    if (record->installer.installerPath.empty())
    {
        Fail(ExitCode::DownloadFailed,
             "the download URL " +
                 EscapeOutsideText(Quorvel::UpdateManager::UrlForLog(record->installer.url)) +
                 " of " + productKey.sku + " names no file",
             "");
        return false;
    }
    if (!TakeLock())
        return false;
    // What an earlier run left is kept when it belongs to this release: a
    // confirmed installer is installed as it is, a partial one resumed.
    if (updateManager.HasConfirmedInstaller(productKey))
    {
        StartSilentInstall();
        return true;
    }
    const int flags = updateManager.HasResumableDownload(productKey)
                          ? UpdateManager::NoDownloadFlags
                          : UpdateManager::ForceDownload;
    if (!updateManager.LaunchDownload(productKey, flags))
    {
        Fail(ExitCode::DownloadFailed, "the download of " + productKey.sku + " cannot start", "");
        return false;
    }
    view.ShowMessage(DownloadingMessage);
    return true;
}

void UpdateFlow::StartSilentInstall()
{
    // Both Start and the InstallerAvailable event can lead here, and that event may come more than
    // once; the flag keeps the installer from being launched twice.
    if (installLaunched)
        return;
    // Set before the launch, so that an error event raised during it is already taken for an
    // install failure.
    installLaunched = true;
    updateManager.LaunchInstaller(productKey, true, "", "");
    view.ShowMessage(InstallingMessage);
    // Clears the download's full bar: the install's progress is unknown until the record reports a
    // value of zero or more.
    view.ShowProgress(-1.0);
}

ExitCode UpdateFlow::Check(std::ostream& out)
{
    if (!Process())
        return *outcome;
    const ProductRecord& record = *FindProduct();
    const std::string& installed = record.description.localVersion;
    out << "latest version: " << EscapeOutsideText(record.description.latestVersion) << "\n"
        << "installed version: " << installed << "\n";
    if (UpdateExists(record.installer.status))
    {
        out << "update available" << std::endl;
        outcome = ExitCode::UpdateAvailable;
        return *outcome;
    }
    if (record.description.heldBack)
        out << "release " << record.description.latestVersion
            << " is held back by the staged rollout (offered to "
            << record.description.rolloutShare << "% of installations"
            << (record.description.rolloutHalted ? ", halted" : "")
            << "); --ignore-rollout asks for it" << std::endl;
    else
        out << "up to date" << std::endl;
    outcome = ExitCode::Success;
    return *outcome;
}

void UpdateFlow::Fail(ExitCode code, const std::string& why, const std::string& message)
{
    // The first failure wins. Tick can come here again and again while the status stays an error,
    // and moving failedAt each time would keep the linger time from ever running out. The message
    // and the quit request below apply on every call.
    if (!outcome)
    {
        outcome = code;
        outcomeText = why;
        failedAt = std::chrono::steady_clock::now();
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Update of " << productKey.sku << " failed: " << why << " (exit code "
                                 << ToInt(code) << ")");
    }
    if (!message.empty())
        view.ShowMessage(message);
    quitRequested = true;
}

void UpdateFlow::Succeed()
{
    // Overwrites an earlier outcome on purpose of the result: an install that completes after a
    // failed one ends the process with success.
    outcome = ExitCode::Success;
    outcomeText.clear();
    relaunchRequested = true;
    quitRequested = true;
}

bool UpdateFlow::QuitDue() const
{
    // A success may quit at once, while a failure first leaves its message up. With the default of
    // three seconds, a failure at 10 s lets the flow quit from 13 s on.
    if (!quitRequested)
        return false;
    if (outcome.value_or(ExitCode::Success) == ExitCode::Success)
        return true;
    return std::chrono::steady_clock::now() - failedAt >= failureLinger;
}

ProductRecord* UpdateFlow::FindProduct()
{
    // The pointer leads into the manager's table, so callers look the product up again for each
    // event or tick and do not keep it.
    auto found = updateManager.products.find(productKey);
    return found == updateManager.products.end() ? nullptr : &found->second;
}

void UpdateFlow::ReportProductMissing()
{
    std::cout << "Error: Product " << productKey.sku << " not found" << std::flush;
    Fail(ExitCode::Failure, "product " + productKey.sku + " disappeared from the table",
         UpdateFailedMessage);
}

void UpdateFlow::ShowInstallProgress(const ProductRecord& record)
{
    // Written by the install thread: read once. Negative means not known yet.
    const double installProgress = record.installer.progress;
    // A negative reading leaves the view as it is, for example on the -1 that StartSilentInstall
    // showed.
    if (installProgress >= 0.0)
        view.ShowProgress(installProgress);
}

void UpdateFlow::ShowInstallFailed()
{
    // The outcome and the log line are written once, but the view is told on every call, which can
    // be once per tick while the error lasts. No quit is requested, so the flow stays alive for an
    // interactive install.
    if (!outcome)
    {
        outcome = ExitCode::InstallFailed;
        outcomeText = "the installer of " + productKey.sku + " failed";
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Update of " << productKey.sku << " failed: " << outcomeText
                                 << " (exit code " << ToInt(ExitCode::InstallFailed) << ")");
    }
    view.ShowMessage(InstallFailedMessage);
    view.ShowInstallFailed();
}

void UpdateFlow::OnEvent(const ProductChangedEvent& /*event*/)
{
    ProductRecord* record = FindProduct();
    if (record == nullptr)
    {
        ReportProductMissing();
        return;
    }

    const ProductStatus status = record->installer.status;
    switch (status)
    {
    case ProductStatus::UpdateNeeded:
        FetchAgain();
        return;
    case ProductStatus::DownloadInProgress:
        retryCount = 0;
        view.ShowMessage(DownloadingMessage);
        view.ShowDownloadProgress(record->downloader->Progress(), record->description.size);
        return;
    case ProductStatus::DownloadPaused:
    case ProductStatus::DownloadInterrupted:
        RestartDownload();
        return;
    case ProductStatus::DownloadError:
    case ProductStatus::Error:
        ShowDownloadFailed();
        return;
    case ProductStatus::InstallerAvailable:
        if (installLaunched)
            return;
        // The last tick may have seen the download short of its end.
        view.ShowDownloadProgress(1.0, record->description.size);
        StartSilentInstall();
        return;
    case ProductStatus::InstallInProgress:
        view.ShowMessage(InstallingMessage);
        ShowInstallProgress(*record);
        return;
    case ProductStatus::InstallComplete:
        updateManager.CancelDownload(productKey);
        Succeed();
        if (record->installer.restartRequired)
            outcomeText = "Update installed; restart the computer to complete it";
        view.RequestQuit();
        return;
    default:
        std::cout << "Update status not handled: " << static_cast<int32_t>(status) << std::flush;
        return;
    }
}

void UpdateFlow::FetchAgain()
{
    // After the start, nothing else would fetch the installer again: the
    // URL changed under the download, or the file went before its install
    // job ran (which therefore installed nothing). The flow's own
    // clean-up after a completed install also ends here, and must not.
    if (quitRequested)
        return;
    view.ShowMessage(DownloadingMessage);
    installLaunched = false;
    RestartDownload();
}

std::string UpdateFlow::DownloadCause()
{
    const ProductRecord* record = FindProduct();
    return record == nullptr ? "" : WithCause(record->downloader->FailureCause());
}

void UpdateFlow::ShowDownloadFailed()
{
    view.ShowProgress(0.0);
    if (installLaunched)
    {
        ShowInstallFailed();
        return;
    }
    Fail(ExitCode::DownloadFailed,
         "the installer of " + productKey.sku + " could not be downloaded or verified" +
             DownloadCause(),
         UpdateFailedMessage);
}

void UpdateFlow::RestartDownload()
{
    if (retryCount++ >= MaxDownloadRestarts)
    {
        view.ShowProgress(0.0);
        Fail(ExitCode::DownloadFailed,
             "the download of " + productKey.sku + " was cut off " +
                 std::to_string(MaxDownloadRestarts + 1) + " times" + DownloadCause(),
             UpdateFailedMessage);
        return;
    }
    updateManager.LaunchDownload(productKey, UpdateManager::NoDownloadFlags);
    // Gives a flaky connection a moment before the next attempt.
    std::this_thread::sleep_for(RestartPause);
}

bool UpdateFlow::UpdateStatesGuarded()
{
    // The engine reports its failures by result, but a library error (or a
    // listener's) can still pass through; it ends the update like any other
    // failure instead of escaping into the front end's loop.
    std::string what;
    try
    {
        updateManager.UpdateStates();
        updateManager.ProcessFinishedInstalls();
        return true;
    }
    catch (const std::exception& error)
    {
        what = error.what();
    }
    catch (...)
    {
        what = "unknown exception";
    }
    // Both kinds of exception meet here. The false return makes Tick skip the record for this
    // round, while its quit check still runs.
    QUORVEL_LOG(LogCategories::UpdateManager, LogError, "Update step failed: " << what);
    Fail(ExitCode::Failure, "the update step failed: " + what, UpdateFailedMessage);
    return false;
}

void UpdateFlow::FollowStatus(const ProductRecord& record)
{
    switch (record.installer.status)
    {
    case ProductStatus::DownloadInProgress:
        view.ShowDownloadProgress(record.downloader->Progress(), record.description.size);
        return;
    case ProductStatus::InstallInProgress:
        ShowInstallProgress(record);
        return;
    case ProductStatus::DownloadError:
    case ProductStatus::Error:
        if (installLaunched)
            ShowInstallFailed();
        else
            Fail(ExitCode::DownloadFailed,
                 "the installer of " + productKey.sku + " could not be downloaded or verified" +
                     DownloadCause(),
                 "");
        return;
    default:
        return;
    }
}

void UpdateFlow::Tick()
{
    if (UpdateStatesGuarded())
    {
        const ProductRecord* record = FindProduct();
        if (record == nullptr)
            ReportProductMissing();
        else
            FollowStatus(*record);
    }
    // Checked even after a failed step, since a failure's linger time can only end here.
    if (QuitDue())
        view.RequestQuit();
}

bool UpdateFlow::LaunchInteractiveInstaller()
{
    // installLaunched is left as it is, so after a failed silent install another failure is again
    // treated as an install failure.
    updateManager.RefreshProduct(productKey);
    return updateManager.LaunchInstaller(productKey, false, "", "");
}

void UpdateFlow::UserQuit()
{
    // Closing the window after a failed install keeps InstallFailed as the exit code; only a flow
    // without an outcome becomes Cancelled.
    if (!outcome)
    {
        outcome = ExitCode::Cancelled;
        outcomeText = "cancelled by the user";
        QUORVEL_LOG(LogCategories::UpdateManager, LogNotice,
                    "Update of " << productKey.sku << " cancelled by the user");
    }
    quitRequested = true;
}
} // namespace Quorvel::Updater
