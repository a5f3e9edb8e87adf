#include "updatemanager/src/ProductStatus.h"

namespace Quorvel::UpdateManager
{
bool HasInstallJob(ProductStatus status)
{
    return status == ProductStatus::InstallerStart || status == ProductStatus::InstallInProgress ||
           status == ProductStatus::UninstallerStart ||
           status == ProductStatus::UninstallInProgress;
}

const char* ProductStatusName(ProductStatus status)
{
    static const char* const names[] = {
        "unknown",
        "up-to-date",
        "update needed",
        "waiting for other downloads",
        "download in progress",
        "download paused",
        "download interrupted",
        "download error",
        "installer available",
        "installer start",
        "install in progress",
        "install complete",
        "uninstaller start",
        "uninstall in progress",
        "uninstall complete",
        "latest update doesn't support this OS",
        "error",
    };
    const auto index = static_cast<uint32_t>(status);
    if (index >= sizeof names / sizeof names[0])
        return "<error state unknown>";
    return names[index];
}
} // namespace Quorvel::UpdateManager
