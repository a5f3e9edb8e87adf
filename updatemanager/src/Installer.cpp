#include "updatemanager/src/Installer.h"

#include "updatemanager/src/ConfirmFile.h"
#include "updatemanager/src/DownloadVerification.h"
#include "updatemanager/src/PartialRecord.h"
#include "updatemanager/release/Version.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

#include <boost/filesystem/operations.hpp>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

void Installer::Setup(const std::string& url, const fs::path& installerPath,
                      const fs::path& uninstallerPath, ProductStatus initialStatus,
                      const std::string& localVersion, const std::string& latestVersion,
                      const ProductKey& key)
{
    sku = key.sku;
    type = key.type;
    this->url = url;
    this->installerPath = installerPath;
    this->uninstallerPath = uninstallerPath;
    status = initialStatus;
    downloadedSize = 0;
    RefreshStatus(localVersion, latestVersion);
    initialized = true;
}

fs::path Installer::ConfirmPath() const
{
    return ConfirmPathFor(installerPath);
}

bool Installer::RecordDownload(const std::string& checksum, const std::string& extension)
{
    if (!WriteConfirmFile(installerPath, checksum, extension))
        return false;
    // Complete and confirmed: nothing is left to resume.
    RemovePartialRecord(installerPath);
    return true;
}

void Installer::RefreshStatus(const std::string& localVersion, const std::string& latestVersion)
{
    if (HasInstallJob(status))
        return;
    downloadedSize = 0;
    if (status == ProductStatus::DownloadInProgress)
        return;
    const uint64_t local = ParseVersion(localVersion);
    const uint64_t latest = ParseVersion(latestVersion);
    if (latest == 0)
    {
        status = ProductStatus::Unknown;
        return;
    }
    if (local >= latest || heldBack)
    {
        status = ProductStatus::UpToDate;
        return;
    }

    const fs::path confirmPath = ConfirmPath();
    bool installerExists = false;
    bool confirmExists = false;
    try
    {
        installerExists = fs::exists(installerPath);
        confirmExists = fs::exists(confirmPath);
    }
    catch (const fs::filesystem_error& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogWarning,
                    "Failed to check file existence. (" << error.what() << ")");
    }
    if (!installerExists)
    {
        status = ProductStatus::UpdateNeeded;
        return;
    }
    if (confirmExists)
    {
        const int64_t onDisk = FileSizeOrZero(installerPath);
        if (onDisk != 0 && RecordedSize(confirmPath) == onDisk)
        {
            status = ProductStatus::InstallerAvailable;
            return;
        }
        RemoveConfirmFile(confirmPath);
    }
    downloadedSize = FileSizeOrZero(installerPath);
    if (status != ProductStatus::DownloadInterrupted)
        status = ProductStatus::DownloadPaused;
}
} // namespace Quorvel::UpdateManager
