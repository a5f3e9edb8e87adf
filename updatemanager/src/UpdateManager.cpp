#include "updatemanager/src/UpdateManager.h"

#include "updatemanager/src/InstallThread.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"

#include <boost/filesystem/operations.hpp>

#include <exception>

namespace Quorvel::UpdateManager
{
namespace
{
const char* const Category = LogCategories::UpdateManager;

// Any kind of entry counts; one whose status cannot be read does not.
bool EntryExists(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(path, error);
    return !error && boost::filesystem::exists(status);
}
} // namespace

UpdateManager::UpdateManager(const std::string& scannerDefinitionPath, const std::string& server)
    : scanner(BuildSettings::PlatformWord), server(server), platform(BuildSettings::PlatformWord)
{
    if (!scannerDefinitionPath.empty())
        LoadScanner(scannerDefinitionPath);
    QUORVEL_LOG(Category, LogInfo, " Initialize UpdateManager");
    if (!scannerDefinitionPath.empty() && !scanner.IsLoaded())
    {
        const std::string backup = scannerDefinitionPath + "_backup";
        if (EntryExists(backup))
            LoadScanner(backup);
    }
    if (!GetKnownFolderPath(KnownFolder::Downloads, downloadFolder))
        QUORVEL_LOG(Category, LogWarning,
                    "The Downloads folder is unknown: downloads go to the working folder");
}

UpdateManager::~UpdateManager()
{
    QUORVEL_LOG(Category, LogInfo, " Terminate UpdateManager");
    // The install thread holds pointers into the product table: it must be
    // joined before the table goes. Never create it just to delete it.
    if (InstallThread::HasInstance())
        InstallThread::DestroyInstance();
}

void UpdateManager::LoadScanner(const std::string& path)
{
    // A bad definition file (an unknown macro throws) must not stop the
    // engine: the file then counts as not loaded.
    try
    {
        scanner.Load(boost::filesystem::path(path));
    }
    catch (const std::exception& error)
    {
        QUORVEL_LOG(Category, LogError,
                    "Could not load scanner definition file " << path << ": " << error.what());
    }
}

void UpdateManager::RaiseProductChanged(const ProductKey& key)
{
    EventSource<ProductChangedEvent>::Raise(ProductChangedEvent{key.sku, key.type});
}

void UpdateManager::RaiseDownloadProgress(const ProductKey& key, double progress, bool finished,
                                          bool interrupted)
{
    EventSource<DownloadProgressEvent>::Raise(
        DownloadProgressEvent{key.sku, key.type, progress, finished, interrupted});
}
} // namespace Quorvel::UpdateManager
