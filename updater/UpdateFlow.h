#pragma once

#include "updater/ExitCodes.h"

#include "platform/FileLock.h"
#include "updatemanager/src/EventSource.h"
#include "updatemanager/src/Events.h"
#include "updatemanager/src/ProductKey.h"
#include "updatemanager/src/ProductRecord.h"
#include "updatemanager/src/UpdateManager.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Quorvel::Updater
{
// What the command line tells the flow. Texts are UTF-8.
struct FlowSettings
{
    std::string sku;
    std::string server;           // empty: the build's default server
    std::string affinity;         // empty: no affinity field is sent
    std::string installedVersion; // empty: "0.0", so any release is newer
    std::string scannerPath;      // a scanner definition file that knows the product
    long installerTimeoutSeconds = -1; // negative: the build's default
    bool ignoreRollout = false;   // take a release the staged rollout holds back
};

// What a front end shows of the flow. Called on the thread that drives the
// flow, from inside Start, Tick and OnEvent.
class UpdateFlowView
{
public:
    virtual ~UpdateFlowView() = default;
    // A new message line ("Downloading latest version...", "Update failed.").
    virtual void ShowMessage(const std::string& text) = 0;
    // 0..1; a negative value: not known yet (an install that reports none).
    virtual void ShowProgress(double progress) = 0;
    // The download's fraction and the installer's size in bytes (0 when the
    // server gave none).
    virtual void ShowDownloadProgress(double fraction, int64_t totalBytes)
    {
        (void)totalBytes;
        ShowProgress(fraction);
    }
    // The silent install failed: the interactive installer may be offered.
    virtual void ShowInstallFailed() = 0;
    // The flow is over; the front end ends (a window may keep its last
    // message up until then).
    virtual void RequestQuit() = 0;
};

// The update of one product, the same for every front end: it owns the
// update manager, registers the product, takes the product's lock, launches
// the download, and on every Tick (50 ms) advances the engine and turns the
// product's status into what the view shows and the next step. It ends with
// an outcome (an exit code and a line saying why) and, after an install,
// a relaunch request. Everything, the manager's events included, runs on
// the thread that calls Start and Tick.
class UpdateFlow : public Quorvel::IEventListener<Quorvel::UpdateManager::ProductChangedEvent>
{
public:
    UpdateFlow(UpdateFlowView& view, const FlowSettings& settings);
    ~UpdateFlow() override;
    UpdateFlow(const UpdateFlow&) = delete;
    UpdateFlow& operator=(const UpdateFlow&) = delete;

    // Processes the product, takes its lock and launches its download; true
    // when the flow runs. False with `outcome` set when it cannot start (or
    // there is nothing to do: an installed version already up to date ends
    // with success and a relaunch request); the view has been told nothing.
    bool Start();
    // Stops listening to the manager.
    void Stop();
    // The timer's step.
    void Tick();
    void OnEvent(const Quorvel::UpdateManager::ProductChangedEvent& event) override;

    // Check only: asks the server, writes the latest version and the verdict
    // to `out`, and answers the exit code. Downloads nothing, takes no lock.
    ExitCode Check(std::ostream& out);

    // Refreshes the product and runs its installer interactively; true when
    // the install was started.
    bool LaunchInteractiveInstaller();
    // The user ends the flow: cancelled, unless it already has an outcome.
    void UserQuit();

    // The product's record in the manager's table, or null.
    Quorvel::UpdateManager::ProductRecord* FindProduct();
    std::string ScannerProblem() const;
    // ": CAUSE" of the product's failed download; empty without one.
    std::string DownloadCause();
    // The exit code the process ends with; Cancelled while the flow runs.
    ExitCode ExitCodeNow() const { return outcome.value_or(ExitCode::Cancelled); }

    // How long "Update failed." stays up before the flow asks to quit.
    std::chrono::milliseconds failureLinger{std::chrono::seconds(3)};

    // The engine the flow drives. Front ends and tests may read it and listen
    // to it; only the flow advances it.
    Quorvel::UpdateManager::UpdateManager& Manager() { return updateManager; }
    const Quorvel::UpdateManager::UpdateManager& Manager() const { return updateManager; }
    const Quorvel::UpdateManager::ProductKey& Key() const { return productKey; }
    // The flow has ended; the view's RequestQuit says when the front end ends.
    bool QuitRequested() const { return quitRequested; }
    // An install completed, or the installed version was up to date: the
    // product is to be started again.
    bool RelaunchRequested() const { return relaunchRequested; }
    // The automatic silent install of the current download has been started.
    bool InstallLaunched() const { return installLaunched; }
    // Download restarts in a row; a download in progress clears it.
    int32_t RetryCount() const { return retryCount; }
    // Unset while the flow runs.
    const std::optional<ExitCode>& Outcome() const { return outcome; }
    // When the flow was made, and the version it began with.
    std::chrono::steady_clock::time_point StartedAt() const { return startedAt; }
    std::string InstalledVersion();
    // One line saying why the flow ended; empty on success.
    const std::string& OutcomeText() const { return outcomeText; }

private:
    // Declared first, so released last: after the manager has waited for its
    // downloads and for a running installer.
    Platform::ExclusiveFileLock productLock;
    Quorvel::UpdateManager::UpdateManager updateManager;
    Quorvel::UpdateManager::ProductKey productKey;
    bool quitRequested = false;
    bool relaunchRequested = false;
    bool installLaunched = false;
    int32_t retryCount = 0;
    std::optional<ExitCode> outcome;
    std::string outcomeText;

    // The product as handed to the engine; false (outcome set) when the
    // scanner file cannot give it.
    bool Definition(Quorvel::UpdateManager::ProductDefinition& definition);
    // Processes the product: false (outcome set) when the answer or the
    // status leaves nothing to do.
    bool Process();
    bool TakeLock();
    void Fail(ExitCode code, const std::string& why, const std::string& message);
    void Succeed();
    bool QuitDue() const;
    void ShowInstallProgress(const Quorvel::UpdateManager::ProductRecord& record);
    void ShowInstallFailed();
    // A download error: "Install failed." once the silent install was
    // launched, else the update fails.
    void ShowDownloadFailed();
    // UpdateNeeded after the start: the installer is fetched afresh.
    void FetchAgain();
    // Once per download: the automatic silent install of the downloaded
    // installer (a download started again after UpdateNeeded gets its own).
    void StartSilentInstall();
    void ReportProductMissing();
    // Launches the download again, or fails the update after the fifth
    // restart in a row.
    void RestartDownload();
    bool UpdateStatesGuarded();
    void FollowStatus(const Quorvel::UpdateManager::ProductRecord& record);

    UpdateFlowView& view;
    FlowSettings settings;
    std::chrono::steady_clock::time_point failedAt;
    std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
};
} // namespace Quorvel::Updater
