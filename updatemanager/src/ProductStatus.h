#pragma once

#include <cstdint>

namespace Quorvel::UpdateManager
{
enum class ProductStatus : int32_t
{
    Unknown = 0,
    UpToDate = 1,
    UpdateNeeded = 2,
    WaitingForOtherDownloads = 3,
    DownloadInProgress = 4,
    DownloadPaused = 5,
    DownloadInterrupted = 6,
    DownloadError = 7,
    InstallerAvailable = 8,
    InstallerStart = 9,
    InstallInProgress = 10,
    InstallComplete = 11,
    UninstallerStart = 12,
    UninstallInProgress = 13,
    UninstallComplete = 14,
    UnsupportedPlatform = 15,
    Error = 16,
};

// True while the install thread may own the installer: its job is queued or
// running (InstallerStart, InstallInProgress, UninstallerStart,
// UninstallInProgress). The user-interface thread then leaves its status and
// fields alone.
bool HasInstallJob(ProductStatus status);

// The display name of a status; "<error state unknown>" outside 0..16.
const char* ProductStatusName(ProductStatus status);
} // namespace Quorvel::UpdateManager
