#include "updatemanager/src/ProductDefinition.h"

#include "updatemanager/release/Version.h"

#include <boost/filesystem/operations.hpp>

namespace Quorvel::UpdateManager
{
void ProductDefinition::UpdateUninstallerState()
{
    uninstallerIndex = 0;
    uninstallerFound = false;
    if (uninstallers.empty())
        return;
    // A product older than the minimum counts as having no uninstaller, even if the file exists.
    if (!uninstallerMinVersion.empty() &&
        ParseVersion(localVersion) < ParseVersion(uninstallerMinVersion))
        return;
    // List order is priority: the first existing path wins.
    for (size_t i = 0; i < uninstallers.size(); ++i)
    {
        boost::system::error_code error;
        // symlink_status: an entry of any kind counts, a dangling link too.
        if (boost::filesystem::exists(boost::filesystem::symlink_status(uninstallers[i], error)))
        {
            uninstallerFound = true;
            uninstallerIndex = static_cast<int32_t>(i);
            return;
        }
    }
}
} // namespace Quorvel::UpdateManager
