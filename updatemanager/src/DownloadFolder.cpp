#include "updatemanager/src/DownloadFolder.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"

#include <boost/filesystem/operations.hpp>

namespace Quorvel::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
bool IsFolderName(const std::string& name)
{
    // The explicit length 3 is needed: without it the literal would end at its NUL, which would
    // then not be searched for.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// One level: made when missing, else it must be a folder.
bool MakeLevel(const fs::path& folder, bool ownerOnly)
{
    const std::string quoted = QuotedPath(folder.string());
    boost::system::error_code error;
    if (fs::is_directory(folder, error))
        return true;
    // symlink_status doesn't follow links, so a dangling link also counts as a taken name.
    if (fs::exists(fs::symlink_status(folder, error)))
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Can't create download dir '" << quoted << "': something else has that name");
        return false;
    }
    boost::system::error_code ignored;
    // Another process may make the folder after the check above, so a folder found now counts as
    // success. The separate error code keeps the first reason for the log.
    if (!fs::create_directory(folder, error) && !fs::is_directory(folder, ignored))
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError,
                    "Can't create download dir '" << quoted << "': " << error.message());
        return false;
    }
    if (ownerOnly)
        fs::permissions(folder, fs::owner_all, error);
    return true;
}
} // namespace

fs::path ProductDownloadFolder(const std::string& downloadsFolder, const std::string& sku)
{
    if (!IsFolderName(sku))
        return {};
    return fs::path(downloadsFolder) / UpdaterFolderName / sku;
}

bool CreateProductDownloadFolder(const fs::path& productFolder)
{
    if (productFolder.empty())
        return false;
    const fs::path updaterFolder = productFolder.parent_path();
    const fs::path downloads = updaterFolder.parent_path();
    // With an empty Downloads folder the path has just two levels, and nothing above them is made.
    if (!downloads.empty() && !MakeLevel(downloads, false))
        return false;
    return MakeLevel(updaterFolder, true) && MakeLevel(productFolder, true);
}
} // namespace Quorvel::UpdateManager
