#pragma once

// The updater window's use of the engine, for tests that drive the engine
// end to end: its start-up, its reactions to product changes and its timer.

#include "tests/updatemanager/support/EngineHarness.h"

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
inline const UpdateManager::ProductKey Abc{"ABC", UpdateManager::SoftType};

// Reacts to product changes as the updater window does and runs its timer.
class WindowDriver : public Quorvel::IEventListener<UpdateManager::ProductChangedEvent>
{
public:
    using ProductStatus = UpdateManager::ProductStatus;
    using Installer = UpdateManager::Installer;

    explicit WindowDriver(UpdateManager::UpdateManager& manager) : manager(manager) {}
    // The engine is held by reference and has to outlive the driver, which deregisters here so
    // that no event reaches a destroyed listener.
    ~WindowDriver() override { manager.RemoveListener(this); }
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // The window's start-up; false where the window exits with code 1.
    bool Start()
    {
        manager.ProcessProduct(WindowDefinition(Abc.sku));
        // Added after the product was processed, so an event raised within that call does not
        // reach the driver.
        manager.AddListener(this);
        const auto found = manager.products.find(Abc);
        if (found == manager.products.end())
            return false;
        const ProductStatus status = found->second.installer.status;
        if (status == ProductStatus::Error || status == ProductStatus::Unknown ||
            status == ProductStatus::UnsupportedPlatform)
            return false;
        return manager.LaunchDownload(Abc, UpdateManager::ForceDownload);
    }

    // Timer ticks every 50 ms until `done`; false when the deadline passed first.
    bool RunUntil(const std::function<bool()>& done, bool finishedInstalls = true)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the deadline: one that already holds returns without a
        // tick, and one met by the last tick still counts.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            manager.UpdateStates();
            // With `finishedInstalls` false, a test can hold back this step and look at the state
            // before it.
            if (finishedInstalls)
                manager.ProcessFinishedInstalls();
        }
        return true;
    }
    bool RunUntilQuit()
    {
        return RunUntil([this] { return quitRequested; });
    }

    // at() throws if the product is not in the engine's map.
    ProductStatus Status() const { return manager.products.at(Abc).installer.status; }
    Installer& ProductInstaller() const { return manager.products.at(Abc).installer; }

    void OnEvent(const UpdateManager::ProductChangedEvent&) override
    {
        const auto found = manager.products.find(Abc);
        if (found == manager.products.end())
        {
            updateFailed = quitRequested = true;
            return;
        }
        const ProductStatus status = found->second.installer.status;
        seen.push_back(status);
        switch (status)
        {
        case ProductStatus::UpdateNeeded:
        case ProductStatus::DownloadInProgress:
            // Progress resets the count, so the limit applies to interruptions with no progress
            // between them.
            retryCount = 0;
            return;
        case ProductStatus::DownloadPaused:
        case ProductStatus::DownloadInterrupted:
            // The count is compared before it is raised: values 0 to 4 launch the download again,
            // and the sixth interruption in a row gives up.
            if (retryCount++ >= 5)
                updateFailed = quitRequested = true;
            else
                manager.LaunchDownload(Abc, UpdateManager::NoDownloadFlags);
            return;
        case ProductStatus::DownloadError:
        case ProductStatus::Error:
            // Once the installer was launched, an error is only noted and does not request the
            // quit by itself.
            if (installLaunched)
                installFailed = true;
            else
                updateFailed = quitRequested = true;
            return;
        case ProductStatus::InstallerAvailable:
            if (installLaunched)
                return;
            // Set before the launch, so that an event raised within LaunchInstaller() cannot
            // launch it a second time.
            installLaunched = true;
            manager.LaunchInstaller(Abc, true, "", "");
            return;
        case ProductStatus::InstallComplete:
            OnInstallComplete(found->second.installer);
            return;
        default:
            return;
        }
    }

    bool cancelOnComplete = true;
    bool quitRequested = false;
    bool installLaunched = false;
    bool updateFailed = false;
    bool installFailed = false;
    bool relaunchRequested = false;
    int retryCount = 0;
    std::vector<ProductStatus> seen;

    // What was on disk when the install completed.
    bool installerAtComplete = false;
    std::string installerContentAtComplete;
    std::string confirmAtComplete;

private:
    void OnInstallComplete(const Installer& installer)
    {
        // Only the first completion is recorded, and before CancelDownload() is called, so the
        // snapshot shows the files as they were when the event came in.
        if (!relaunchRequested)
        {
            installerAtComplete = boost::filesystem::exists(installer.installerPath);
            installerContentAtComplete = ReadFile(installer.installerPath.string());
            confirmAtComplete = ReadFile(installer.ConfirmPath().string());
        }
        if (cancelOnComplete)
            manager.CancelDownload(Abc);
        relaunchRequested = quitRequested = true;
    }

    UpdateManager::UpdateManager& manager;
};
} // namespace Quorvel::Testing
