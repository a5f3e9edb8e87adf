#pragma once

#include "updatemanager/src/InstallerPublisher.h"
#include "updatemanager/src/ProductKey.h"
#include "updatemanager/src/ProductStatus.h"

#include "platform/Process.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// The most a zip release may declare unpacked, all entries together (4 GiB).
inline constexpr uint64_t MaxUnpackedArchiveSize = uint64_t(4) << 30;

// A product's installer file, uninstaller, status and the ways to run them.
// Lives inside its product record and never moves while a job is queued:
// the install thread holds a pointer to it and writes status, running and
// progress while it runs the job; everything else belongs to the
// user-interface thread.
//
// Sources: status and set-up in Installer.cpp, running programs in
// InstallerRun.cpp, unpacking zips in ArchiveExtraction.cpp; the confirm file
// is ConfirmFile's (ConfirmFile.h), which ConfirmPath and RecordDownload
// forward to.
class Installer
{
public:
    Installer() = default;
    virtual ~Installer() = default;
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    void Setup(const std::string& url, const boost::filesystem::path& installerPath,
               const boost::filesystem::path& uninstallerPath, ProductStatus initialStatus,
               const std::string& localVersion, const std::string& latestVersion,
               const ProductKey& key);
    void RefreshStatus(const std::string& localVersion, const std::string& latestVersion);

    // Install thread: runs the installer file (or unpacks it when it is a zip).
    void RunInstallJob();
    // A silent run is ended once it outlives `timeout` (SIGTERM to its process
    // group, SIGKILL after a grace period) and counts as failed. The way the
    // program ended is logged in every case.
    bool RunInstaller(const std::string& path, bool silent);
    // The same, logged under the name `shownAs` (the installer's own path
    // when the file run was taken away from it).
    bool RunInstaller(const std::string& path, bool silent, const std::string& shownAs);
    // An MSI package run by the system's installer (msiexec /i "path"; with
    // "/qn /norestart" when silent), under the same limits; true for exit
    // code 0 and for the codes that ask for a restart of the computer (3010,
    // 1641), which set restartRequired. Logged under `shownAs`.
    bool RunPackage(const std::string& path, bool silent, const std::string& shownAs);
    // The installer file taken away from its path, checked, then run or
    // unpacked (InstallerRun.cpp); the job's status.
    ProductStatus RunTakenInstaller();
    // Unpacks into extractFolder, else beside the archive; the archive may
    // have been taken from `takenFrom` (then unpacked beside that, and named
    // so in the log). True only when every entry of the central directory
    // is then in the target with its declared size. False (logged with the
    // reason) when the archive cannot be read whole or holds what the zip
    // reader would skip (ReadZipDirectory: encrypted entries, other methods,
    // bytes it cannot place, names flagged UTF-8 that are not), declares more than MaxUnpackedArchiveSize or
    // the free space, or any entry was not unpacked (refused name, symbolic
    // link, CRC or size mismatch, write failure); the entries unpacked before
    // stay.
    bool ExtractArchive(const boost::filesystem::path& archivePath);
    bool ExtractArchive(const boost::filesystem::path& archivePath,
                        const boost::filesystem::path& takenFrom);

    // Confirm file: installerPath + ".confirm".
    boost::filesystem::path ConfirmPath() const;
    // Writes the confirm file and drops the partial download's record. False
    // (logged) when the confirm file cannot be written; the record then stays.
    bool RecordDownload(const std::string& checksum, const std::string& extension);

    bool initialized = false;
    // The newer release is not offered to this installation (staged
    // rollout): the status is UpToDate as when there is none.
    bool heldBack = false;
    std::string sku;
    std::string type;
    std::string url;
    boost::filesystem::path installerPath;
    boost::filesystem::path uninstallerPath;
    int64_t downloadedSize = 0;
    std::atomic<ProductStatus> status{ProductStatus::Error};
    bool silent = false;
    std::atomic<bool> running{false};
    std::string arguments;
    std::string extractFolder;
    // What the file must be when its install job runs (set with the job by
    // the user-interface thread): the job checks the file it runs against
    // them. 0 and "" check nothing.
    int64_t expectedSize = 0;
    std::string expectedChecksum;
    std::atomic<double> progress{-1.0};
    // How long a silent installer run may last; zero: no limit. Written by
    // LaunchInstaller before the job is queued.
    std::chrono::seconds timeout{0};
    // The status the last job ended with, kept by the install thread before it
    // hands the job back: the user-interface thread may change `status` after
    // that (the window's clean-up), and the outcome must not be lost with it.
    std::atomic<ProductStatus> jobOutcome{ProductStatus::Unknown};
    // The last install needs a restart of the computer to be complete (set by
    // the install thread with the job's status).
    std::atomic<bool> restartRequired{false};
    // Who must have signed an installer program or package before it runs
    // (InstallerPublisher.h); empty: signatures are not checked. Zip
    // archives are not signed and unpack unchecked.
    std::vector<std::string> allowedPublishers = BuiltInPublishers();

private:
    Platform::ProcessLimits RunLimits(bool silent) const;
};

// Runs an uninstaller program and waits for it; true for exit code 0.
bool RunUninstaller(const std::string& path, bool silent);
} // namespace Quorvel::UpdateManager
