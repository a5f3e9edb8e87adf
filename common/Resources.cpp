#include "common/Resources.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"

namespace Quorvel
{
Resources::Resources()
{
    const bool found = GetKnownFolderPath(KnownFolder::ProgramData, programDataPath);
    QUORVEL_LOG(LogCategories::Description, LogInfo, "[CONF] ProgramData Path : " << programDataPath);
    // A failed lookup leaves the path empty and is only logged, so construction carries on.
    if (!found)
        QUORVEL_LOG(LogCategories::Description, LogError,
                    "[CONF] ProgramData not found - Path : " << programDataPath);
    programDataPath = TrimTrailingSeparators(programDataPath);

    const std::string path = GetDyLibFullPath();
    QUORVEL_LOG(LogCategories::Description, LogNotice, "[CONF] GetDyLibFullPath filename:" << path);
    // Leaving here keeps productName empty, which readers must expect.
    if (path.empty())
    {
        QUORVEL_LOG(LogCategories::Description, LogNotice,
                    "[CONF] DyLibFullPath not found - Path : " << path);
        return;
    }
    productName = StripExtension(FileNameOf(path));
    // A module file still named "Tonefield 3" reports itself as "Tonefield 4".
    if (productName == "Tonefield 3")
        productName = "Tonefield 4";
    QUORVEL_LOG(LogCategories::Description, LogNotice, "[CONF] productname:" << productName);
}

std::string Resources::GetResourcesFolder() const
{
    if (resourcesFolder.empty())
        QUORVEL_LOG(LogCategories::Description, LogError, "Resources Folder not yet defined");
    return resourcesFolder;
}
} // namespace Quorvel
