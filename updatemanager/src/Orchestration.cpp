#include "updatemanager/src/UpdateManager.h"

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/DownloadFolder.h"
#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/src/HttpText.h"
#include "updatemanager/src/InstallThread.h"
#include "updatemanager/src/PartialRecord.h"
#include "updatemanager/src/ReleaseCheck.h"
#include "updatemanager/src/RunningDigest.h"
#include "updatemanager/src/TrustedKeys.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"

#include <boost/filesystem/operations.hpp>

#include <ctime>
#include <exception>
#include <string>

namespace Quorvel::UpdateManager
{
namespace
{
const char* const Category = LogCategories::UpdateManager;

// UpToDate and InstallerAvailable are refused here, so downloading such a product again takes
// ForceDownload. DownloadInProgress is refused too, which keeps a second launch from restarting a
// running download.
bool MayStartDownload(ProductStatus status)
{
    switch (status)
    {
    case ProductStatus::UpdateNeeded:
    case ProductStatus::WaitingForOtherDownloads:
    case ProductStatus::DownloadPaused:
    case ProductStatus::DownloadInterrupted:
    case ProductStatus::DownloadError:
        return true;
    default:
        return false;
    }
}

// What a finished job did, from the status it ended with; `success` is the
// product's refreshed state agreeing with it.
std::string JobOutcomeText(ProductStatus finished, bool success)
{
    // The refreshed version outranks the job's own status. An installer that exits with 0 but
    // leaves the old version in place gives InstallComplete without success, and so the "does not
    // show it" text below.
    if (success)
        return "succeeded";
    switch (finished)
    {
    case ProductStatus::InstallComplete:
    case ProductStatus::UninstallComplete:
        return "completed; the product's version does not show it";
    case ProductStatus::Error:
    case ProductStatus::UninstallInProgress: // the uninstaller ran and failed
        return "failed";
    default:
        return std::string("did not run (status ") + ProductStatusName(finished) + ")";
    }
}

// The status says which job the install thread runs: it is set first. A job
// the full queue refused would leave the product "in progress" for ever.
void QueueJob(const ProductKey& key, Installer& installer, ProductStatus job)
{
    installer.status = job;
    if (InstallThread::Instance()->Enqueue(&installer))
        return;
    QUORVEL_LOG(Category, LogError,
                "Could not queue the install job of " << key.sku << " (" << key.type
                                                      << "): the install queue is full");
    // The full queue did not take the pointer, so the worker cannot be writing this status at the
    // same time.
    installer.status = ProductStatus::Error;
}

// The installer file of a queued or running job must stay as it is.
bool RefusedForItsJob(const ProductKey& key, const Installer& installer, const char* action)
{
    if (!HasInstallJob(installer.status))
        return false;
    QUORVEL_LOG(Category, LogWarning,
                "Refused " << action << " for " << key.sku << ": its install job is "
                           << ProductStatusName(installer.status));
    return true;
}

void LogStatusSwitch(const ProductKey& key, ProductStatus before, ProductStatus now)
{
    QUORVEL_LOG(Category, LogInfo,
                "State for product " << key.sku << " (" << key.type << ") switch from "
                                     << ProductStatusName(before) << " to "
                                     << ProductStatusName(now));
}
} // namespace

void UpdateManager::UpdateStates()
{
    for (auto& [key, record] : products)
    {
        // Taken before the step, so that one comparison afterwards catches a change wherever in
        // the step it was made.
        const ProductStatus before = record.installer.status;
        record.description.UpdateUninstallerState();
        if (!StepProduct(key, record))
            continue;
        const ProductStatus now = record.installer.status;
        // A completed job does not change status in its step and stops here; StepProduct has
        // already raised its event.
        if (now == before)
            continue;
        LogStatusSwitch(key, before, now);
        RaiseProductChanged(key);
    }
}

// Advances one product by a single step and returns false for a status it does not handle. The two
// job statuses wait for the worker, and the idle ones wait for a launch or a refresh.
bool UpdateManager::StepProduct(const ProductKey& key, ProductRecord& record)
{
    Installer& installer = record.installer;
    const ProductDescription& description = record.description;
    switch (installer.status.load())
    {
    case ProductStatus::Unknown:
    case ProductStatus::UpToDate:
    case ProductStatus::UpdateNeeded:
    case ProductStatus::DownloadError:
    case ProductStatus::Error:
    case ProductStatus::InstallInProgress:
    case ProductStatus::UninstallInProgress:
        return true;
    case ProductStatus::DownloadInProgress:
        PollDownloader(key, record);
        return true;
    case ProductStatus::DownloadPaused:
    case ProductStatus::DownloadInterrupted:
    case ProductStatus::InstallerAvailable:
        // Looks at the disk again on each step, so an installer file deleted in the meantime turns
        // the product back to UpdateNeeded.
        installer.RefreshStatus(description.localVersion, description.latestVersion);
        return true;
    case ProductStatus::InstallerStart:
        // The start status lasts until this step; from here on the installer is shared with the
        // worker.
        QueueJob(key, installer, ProductStatus::InstallInProgress);
        return true;
    case ProductStatus::UninstallerStart:
        QueueJob(key, installer, ProductStatus::UninstallInProgress);
        return true;
    case ProductStatus::InstallComplete:
    case ProductStatus::UninstallComplete:
        // Raised on every step so that a listener cannot miss the outcome.
        RaiseProductChanged(key);
        return true;
    default:
        return false;
    }
}

// Translates the downloader's state into a product status, and is called while the status is
// DownloadInProgress. Idle and Running leave the status as it is; the other states move it on,
// which also ends the polling until a new download is launched.
void UpdateManager::PollDownloader(const ProductKey& key, ProductRecord& record)
{
    BackgroundDownloader& downloader = *record.downloader;
    Installer& installer = record.installer;
    switch (downloader.State())
    {
    case DownloadState::Idle:
        return;
    case DownloadState::Running:
        RaiseDownloadProgress(key, downloader.Progress(), false, false);
        return;
    case DownloadState::Interrupted:
        installer.status = ProductStatus::DownloadInterrupted;
        RaiseDownloadProgress(key, downloader.Progress(), false, true);
        return;
    case DownloadState::Stopped:
        // This is where a stop asked for by StopDownload becomes visible: that method leaves a
        // running download's status unchanged.
        installer.status = ProductStatus::DownloadPaused;
        RaiseDownloadProgress(key, downloader.Progress(), false, false);
        return;
    case DownloadState::Finished:
        FinishDownload(key, record);
        return;
    case DownloadState::Failed:
        installer.status = ProductStatus::DownloadError;
        return;
    }
}

void UpdateManager::FinishDownload(const ProductKey& key, ProductRecord& record)
{
    BackgroundDownloader& downloader = *record.downloader;
    Installer& installer = record.installer;
    // The confirm file has to exist before the status says InstallerAvailable, because the next
    // step refreshes that status from the disk and would find a partial download without it.
    if (installer.RecordDownload(downloader.Checksum(), downloader.Extension()))
    {
        installer.status = ProductStatus::InstallerAvailable;
        RaiseDownloadProgress(key, 100.0, true, false);
    }
    else
    {
        // Without its confirm file the installer reads as partial on the next
        // check; say so now rather than offer it for installation.
        installer.status = ProductStatus::DownloadPaused;
        RaiseDownloadProgress(key, downloader.Progress(), false, false);
    }
    // The description may name another URL than the one just downloaded; the product is then
    // refreshed, after the finished file has been recorded.
    if (record.description.url != installer.url)
        RefreshProduct(key);
}

void UpdateManager::ProcessFinishedInstalls()
{
    InstallThread* installThread = InstallThread::Instance();
    while (Installer* job = installThread->PopFinished())
    {
        const ProductKey key{job->sku, job->type};
        auto found = products.find(key);
        if (found == products.end())
        {
            QUORVEL_LOG(Category, LogError,
                        " Could not find product information for "
                            << job->sku << " to process completed installer");
            return;
        }
        const ProductStatus finished = job->jobOutcome;
        const bool uninstall = finished == ProductStatus::UninstallComplete;
        if (finished == ProductStatus::InstallComplete)
            RememberInstalledVersion(key, found->second);
        QUORVEL_LOG(Category, LogInfo,
                    (uninstall ? "Uninstallation of" : "Installation of")
                        << " " << found->second.description.name
                        << (uninstall ? job->uninstallerPath : job->installerPath).string()
                        << " complete with status " << ProductStatusName(finished));
        RaiseProductChanged(key);
        RefreshProduct(key);

        found = products.find(key);
        if (found == products.end())
        {
            QUORVEL_LOG(Category, LogError, "Product '" << key.sku << "' disapeared after install.");
            EventSource<InstallFinishedEvent>::Raise(
                InstallFinishedEvent{key.sku, key.type, false, uninstall});
            continue;
        }
        const bool upToDate = found->second.installer.status == ProductStatus::UpToDate;
        const bool success = uninstall ? !upToDate : upToDate;
        EventSource<InstallFinishedEvent>::Raise(
            InstallFinishedEvent{key.sku, key.type, success, uninstall});
        QUORVEL_LOG(Category, LogNotice,
                    (uninstall ? "Uninstall" : "Install") << " of product '" << key.type << "/"
                        << key.sku << "' " << JobOutcomeText(finished, success));
    }
}

bool UpdateManager::LaunchDownload(const ProductKey& key, int flags)
{
    const auto found = products.find(key);
    if (found == products.end())
    {
        QUORVEL_LOG(Category, LogError,
                    "Could not find product info for " << key.sku << " while launching download");
        return false;
    }
    ProductRecord& record = found->second;
    Installer& installer = record.installer;
    const ProductDescription& description = record.description;
    // Checked before anything is refreshed or deleted: with no file name the
    // paths derived from the installer path would name other files.
    if (installer.installerPath.empty())
    {
        QUORVEL_LOG(Category, LogError,
                    "No file name in download URL " << UrlForLog(installer.url) << " for SKU "
                                                     << key.sku);
        return false;
    }

    if (RefusedForItsJob(key, installer, "launching download"))
        return false;
    installer.RefreshStatus(description.localVersion, description.latestVersion);
    const bool force = (flags & ForceDownload) != 0;
    if (installer.status == ProductStatus::DownloadError || force)
        CancelDownload(key);
    if (!force && !MayStartDownload(installer.status))
    {
        QUORVEL_LOG(Category, LogWarning,
                    " Attempt to launch download for "
                        << description.name << " (" << key.type << "/" << key.sku
                        << ") but status is " << ProductStatusName(installer.status));
        return false;
    }
    if (!CreateProductDownloadFolder(installer.installerPath.parent_path()))
        return false;

    QUORVEL_LOG(Category, LogInfo,
                " Launch download for " << description.name << " (" << key.type << "/" << key.sku
                                        << ")");
    DownloadRequest request;
    request.url = installer.url;
    request.path = installer.installerPath.string();
    request.checksum = description.checksum;
    request.expectedSize = description.size;
    request.downloadedSize = installer.downloadedSize;
    const ReleaseVerdict verdict = CheckRelease(description, ExpectationsFor(key, record));
    if (!verdict.allowed)
        request.refusal = verdict.reason;
    else if (!verdict.verified)
        QUORVEL_LOG(Category, LogWarning, "Not verified: " << verdict.reason);
    request.sha256 = verdict.sha256;
    record.downloader->Start(request);
    installer.status = ProductStatus::DownloadInProgress;
    return true;
}

// True when a non-empty partial file lies on disk and its record matches the URL, size and
// checksum of the present release. A partial file left from another release fails the match, so
// its bytes are not continued with new ones.
bool UpdateManager::HasResumableDownload(const ProductKey& key) const
{
    const auto found = products.find(key);
    if (found == products.end())
        return false;
    const Installer& installer = found->second.installer;
    const ProductDescription& description = found->second.description;
    PartialRecord record;
    return !installer.installerPath.empty() && FileSizeOrZero(installer.installerPath) > 0 &&
           ReadPartialRecord(installer.installerPath, record) &&
           record.IsFor(installer.url, description.size, description.checksum);
}

bool UpdateManager::HasConfirmedInstaller(const ProductKey& key) const
{
    const auto found = products.find(key);
    if (found == products.end() || found->second.installer.status != ProductStatus::InstallerAvailable)
        return false;
    // The status only checks the file against its own confirm file; the file
    // belongs to this release only when the answer names it. An answer
    // without a checksum names no file, so what is on disk is fetched again.
    const ProductDescription& description = found->second.description;
    const Installer& installer = found->second.installer;
    if (!IsRecordedRelease(installer.ConfirmPath(), description.size, description.checksum))
        return false;
    // The confirm file only records what an earlier run saw; a release that
    // must be signed is trusted only while the file still is the signed one.
    const ReleaseVerdict verdict = CheckRelease(description, ExpectationsFor(key, found->second));
    if (!verdict.allowed || !verdict.verified)
        return verdict.allowed;
    RunningDigest digest("SHA256");
    const int64_t size = FileSizeOrZero(installer.installerPath);
    if (digest.UpdateFromFile(installer.installerPath, size) && digest.Finish() == verdict.sha256)
        return true;
    QUORVEL_LOG(Category, LogError,
                "Bad SHA-256 for " << QuotedPath(installer.installerPath.string())
                                   << " left by an earlier run; it is downloaded again");
    return false;
}

bool UpdateManager::StopDownload(const ProductKey& key)
{
    const auto found = products.find(key);
    if (found == products.end())
    {
        QUORVEL_LOG(Category, LogError,
                    "Could not find product info for " << key.sku << " while stopping download");
        return false;
    }
    ProductRecord& record = found->second;
    QUORVEL_LOG(Category, LogInfo,
                "Stop download for " << record.description.name << " (" << key.sku << ")");
    // An interrupted download is no longer polled, so no Stopped state would turn it into a pause;
    // it is done here.
    if (record.installer.status == ProductStatus::DownloadInterrupted)
        record.installer.status = ProductStatus::DownloadPaused;
    record.downloader->Stop();
    return true;
}

bool UpdateManager::CancelDownload(const ProductKey& key)
{
    // The downloader is told to stop before its files are deleted. This also proves that the key
    // exists, so the lookup below needs no check.
    if (!StopDownload(key))
        return false;
    ProductRecord& record = products.find(key)->second;
    Installer& installer = record.installer;
    if (RefusedForItsJob(key, installer, "cancelling download"))
        return false;
    try
    {
        // No installer path, no installer file: its confirm path would name
        // ".confirm" in the working folder.
        if (!installer.installerPath.empty())
        {
            // Removing a file that does not exist is not an error, so a partial download without a
            // confirm file is handled the same way as a finished one.
            boost::filesystem::remove(installer.installerPath);
            boost::filesystem::remove(installer.ConfirmPath());
            boost::filesystem::remove(PartialRecordPath(installer.installerPath));
        }
        // With the files gone, an outdated product becomes UpdateNeeded. If the download was still
        // in progress, the status stays so until the next poll sees the downloader's state.
        installer.RefreshStatus(record.description.localVersion, record.description.latestVersion);
    }
    catch (const std::exception&)
    {
        // Files removed before the failure stay removed, and the status is not refreshed.
        return false;
    }
    return true;
}

bool UpdateManager::LaunchInstaller(const ProductKey& key, bool silent,
                                    const std::string& arguments, const std::string& extractFolder)
{
    const auto found = products.find(key);
    if (found == products.end())
    {
        QUORVEL_LOG(Category, LogWarning,
                    "Could not find product info for " << key.sku << " while launching install");
        return false;
    }
    ProductRecord& record = found->second;
    Installer& installer = record.installer;
    if (installer.status != ProductStatus::InstallerAvailable)
    {
        QUORVEL_LOG(Category, LogWarning,
                    "Attempt to launch installer for " << record.description.name << " ("
                                                       << key.sku
                                                       << ") but installer is not available.");
        return false;
    }
    QUORVEL_LOG(Category, LogInfo,
                "Launch download for " << record.description.name << " (" << key.sku << ")");
    installer.silent = silent;
    installer.arguments = arguments;
    // The server's answer says what the file must be; a release without one
    // is held to what the confirm file recorded after its download.
    const ProductDescription& description = record.description;
    const boost::filesystem::path confirm = installer.ConfirmPath();
    installer.expectedSize = description.size > 0 ? description.size : RecordedSize(confirm);
    installer.expectedChecksum =
        description.checksum.empty() ? RecordedChecksum(confirm) : description.checksum;
    installer.extractFolder = extractFolder.empty() ? record.description.extractFolder : extractFolder;
    installer.timeout = installerTimeout;
    const ReleaseVerdict verdict = CheckRelease(description, ExpectationsFor(key, record));
    record.verifiedVersion = verdict.verified ? description.latestVersion : "";
    record.verifiedDowngrade = verdict.downgrade;
    installer.status = ProductStatus::InstallerStart;
    return true;
}

ReleaseExpectations UpdateManager::ExpectationsFor(const ProductKey& key,
                                                   const ProductRecord& record) const
{
    ReleaseExpectations expected;
    const ProductDescription& description = record.description;
    expected.publicKeys = TrustedPublicKeys();
    const AnswerKeys added = KeysOf(description.keysStatement, description.keysSignature);
    expected.publicKeys.insert(expected.publicKeys.end(), added.releaseKeys.begin(),
                               added.releaseKeys.end());
    expected.mustVerify = VerifiesReleases();
    expected.channel = channel;
    expected.platform = platform;
    expected.fileName = record.installer.installerPath.filename().string();
    expected.acceptsStatement1 = acceptsStatement1;
    if (expected.mustVerify)
        expected.highWaterMark = HighWaterMarks(highWaterFolder).Read(key, channel);
    expected.now = std::time(nullptr);
    return expected;
}

AnswerKeys UpdateManager::KeysOf(const std::string& statement, const std::string& signature) const
{
    if (statement.empty() || TrustedKeys(KeyRole::Root).empty())
        return {};
    const HighWaterMarks marks(highWaterFolder);
    const AnswerKeys keys = KeysOfAnswer(statement, signature, TrustedKeys(KeyRole::Root),
                                         marks.ReadKeysVersion(), std::time(nullptr));
    if (keys.version != 0)
        marks.RecordKeysVersion(keys.version);
    return keys;
}

// Only a build that verifies releases keeps a mark: without keys any answer
// could raise it.
void UpdateManager::RememberInstalledVersion(const ProductKey& key, const ProductRecord& record)
{
    if (record.verifiedVersion.empty() || !VerifiesReleases())
        return;
    HighWaterMarks(highWaterFolder)
        .Record(key, channel, record.verifiedVersion, record.verifiedDowngrade);
}
} // namespace Quorvel::UpdateManager
