#pragma once

#include "UpdaterPanel.h"

#include "updatemanager/src/EventSource.h"
#include "updatemanager/src/Events.h"
#include "updatemanager/src/ProductKey.h"
#include "updatemanager/src/ProductRecord.h"
#include "updatemanager/src/UpdateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

namespace Quorvel::Updater
{
// The main window, and the driver of the update: it owns the update manager,
// registers the one product, launches its download, polls the manager every
// 50 ms and turns each product status into a message, a progress value and
// the next step. Everything, the manager's events included, runs on the
// message thread.
class UpdaterWindow : public juce::DocumentWindow,
                      public Quorvel::IEventListener<Quorvel::UpdateManager::ProductChangedEvent>,
                      public juce::Timer
{
public:
    // A hidden window that only hides itself when closed.
    class SecondaryWindow : public juce::DocumentWindow
    {
    public:
        SecondaryWindow();
        void closeButtonPressed() override;
    };

    // All three texts are UTF-8; an empty server means the default resources
    // server host, an empty affinity sends no affinity field.
    UpdaterWindow(const std::string& sku, const std::string& server, const std::string& affinity);
    ~UpdaterWindow() override;

    // Asks the application to quit.
    void closeButtonPressed() override;

    // Called once, right after construction: processes the product, launches
    // its download, shows the window and starts the timer. Ends the process
    // with exit code 1 when that cannot be done (no window is visible then).
    virtual void Start();
    // Stops the timer and stops listening to the manager.
    virtual void Stop();

    void OnEvent(const Quorvel::UpdateManager::ProductChangedEvent& event) override;
    void timerCallback() override;

    // The "Launch Installer" button: runs the installer interactively.
    void OnLaunchInstaller();

    // Start without the process exit: false on the start-up failures that
    // make Start end the process (product missing, unusable status, download
    // refused), with the window still hidden.
    bool TryStart();

    // The product's record in the manager's table, or null.
    Quorvel::UpdateManager::ProductRecord* FindProduct();

    // Public for the application (relaunchRequested) and the tests; written
    // only by the window itself.
    UpdaterPanel panel;
    SecondaryWindow logWindow;
    Quorvel::UpdateManager::UpdateManager updateManager;
    bool quitRequested = false;
    Quorvel::UpdateManager::ProductKey productKey;
    bool relaunchRequested = false;
    bool installLaunched = false;
    int32_t retryCount = 0;

private:
    void ShowInstallProgress(const Quorvel::UpdateManager::ProductRecord& record);
    void ShowInstallFailed();
    // Once per window: the automatic silent install of the downloaded installer.
    void StartSilentInstall();
    void ReportProductMissing();
    // Launches the download again, or fails the update after the fifth
    // restart in a row.
    void RestartDownload();
    // UpdateStates and ProcessFinishedInstalls; false when they threw.
    bool UpdateStatesGuarded();
    // The timer's reaction to the product's current status.
    void FollowStatus(const Quorvel::UpdateManager::ProductRecord& record);
};
} // namespace Quorvel::Updater
