// UpdateManager: whether a staged release is offered to this installation.
#include "updatemanager/src/UpdateManager.h"

#include "updatemanager/release/Rollout.h"
#include "updatemanager/release/Version.h"

#include "common/CLog.h"
#include "common/LogCategories.h"

namespace Quorvel::UpdateManager
{
const std::string& UpdateManager::InstallationId()
{
    if (!installationId)
    {
        std::string problem;
        installationId = ReadOrDrawInstallationId(installationIdFile, problem);
        if (installationId->empty())
            QUORVEL_LOG(LogCategories::UpdateManager, LogWarning,
                        "No installation id (" << problem
                                               << "): staged releases are not offered here");
    }
    return *installationId;
}

void UpdateManager::ApplyRollout(const boost::property_tree::ptree& entry,
                                 ProductDescription& description)
{
    description.rolloutShare = ReadRolloutShare(entry);
    description.rolloutHalted = IsRolloutHalted(entry);
    description.heldBack = false;
    const bool newer = ParseVersion(description.latestVersion) > ParseVersion(description.localVersion);
    if (!newer || description.rolloutShare >= FullRollout)
        return;
    if (ignoreRollout)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogInfo,
                    "Release " << description.latestVersion << " of " << description.sku
                               << " is offered to " << description.rolloutShare
                               << "% of installations; asked for anyway");
        return;
    }
    description.heldBack = !IsInRollout(InstallationId(), description.sku,
                                        description.latestVersion, description.rolloutShare);
    QUORVEL_LOG(LogCategories::UpdateManager, LogInfo,
                "Release " << description.latestVersion << " of " << description.sku
                           << " is offered to " << description.rolloutShare
                           << "% of installations"
                           << (description.rolloutHalted ? " (halted)" : "") << "; this one "
                           << (description.heldBack ? "is held back" : "is among them"));
}
} // namespace Quorvel::UpdateManager
