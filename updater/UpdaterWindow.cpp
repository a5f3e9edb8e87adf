#include "UpdaterWindow.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/LogCategories.h"

#include "updatemanager/src/ProductDefinition.h"
#include "updatemanager/src/ProductStatus.h"

#include <cstdlib>
#include <exception>
#include <iostream>

namespace Quorvel::Updater
{
using Quorvel::UpdateManager::ProductChangedEvent;
using Quorvel::UpdateManager::ProductDefinition;
using Quorvel::UpdateManager::ProductRecord;
using Quorvel::UpdateManager::ProductStatus;

namespace
{
const char* const DownloadingMessage = "Downloading latest version...";
const char* const InstallingMessage = "Install in progress...";
const char* const UpdateFailedMessage = "Update failed.";
const char* const InstallFailedMessage = "Install failed.";

constexpr int32_t MaxDownloadRestarts = 5;
constexpr int TimerPeriodMs = 50;
constexpr int RestartPauseMs = 200;
constexpr int PanelWidth = 500;
constexpr int PanelHeight = 120;
constexpr int TitleBarHeight = 46;

std::string ServerOrDefault(const std::string& server)
{
    return server.empty() ? std::string(BuildSettings::DefaultServer) : server;
}

bool IsUnusableAtStart(ProductStatus status)
{
    return status == ProductStatus::Error || status == ProductStatus::Unknown ||
           status == ProductStatus::UnsupportedPlatform;
}
} // namespace

UpdaterWindow::SecondaryWindow::SecondaryWindow()
    : juce::DocumentWindow("Log window", juce::Colour(0xffffffff), juce::DocumentWindow::allButtons,
                           true)
{
}

void UpdaterWindow::SecondaryWindow::closeButtonPressed()
{
    setVisible(false);
}

UpdaterWindow::UpdaterWindow(const std::string& sku, const std::string& server,
                             const std::string& affinity)
    : juce::DocumentWindow("Auto Update", juce::Colour(0xffd3d3d3),
                           juce::DocumentWindow::closeButton, true),
      panel("main", [this] { OnLaunchInstaller(); }, [this] { closeButtonPressed(); }),
      updateManager("", ServerOrDefault(server)),
      productKey{sku, Quorvel::UpdateManager::SoftType}
{
    if (!affinity.empty())
        updateManager.requestFields = {{BuildSettings::AffinityField, affinity}};
}

UpdaterWindow::~UpdaterWindow()
{
    Stop();
}

void UpdaterWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

void UpdaterWindow::Start()
{
    if (!TryStart())
        std::exit(1);
}

void UpdaterWindow::Stop()
{
    stopTimer();
    updateManager.RemoveListener(this);
}

bool UpdaterWindow::TryStart()
{
    panel.setBounds(0, 0, PanelWidth, PanelHeight);
    setBackgroundColour(juce::Colour(0xfff7f7f7));
    retryCount = 0;

    ProductDefinition definition;
    definition.sku = productKey.sku;
    definition.type = productKey.type;
    definition.name = productKey.sku;
    definition.localVersion = "0.0";
    updateManager.ProcessProduct(definition);
    updateManager.AddListener(this);

    const ProductRecord* record = FindProduct();
    if (record == nullptr || IsUnusableAtStart(record->installer.status))
        return false;
    // What an earlier run left is kept when it belongs to this release: a
    // confirmed installer is installed as it is, a partial one resumed.
    const bool confirmed = updateManager.HasConfirmedInstaller(productKey);
    if (!confirmed)
    {
        const int flags = updateManager.HasResumableDownload(productKey)
                              ? UpdateManager::NoDownloadFlags
                              : UpdateManager::ForceDownload;
        if (!updateManager.LaunchDownload(productKey, flags))
            return false;
        panel.SetMessage(DownloadingMessage);
    }

    setUsingNativeTitleBar(false);
    setTitleBarHeight(TitleBarHeight);
    if (juce::Button* close = getCloseButton())
        close->setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    centreWithSize(panel.getWidth(), panel.getHeight());
    setTitleBarTextCentred(true);
    setVisible(true);
    // The panel is a member: the window must never delete it.
    setContentNonOwned(&panel, true);
    toFront(true);
    setAlwaysOnTop(true);
    if (confirmed)
        StartSilentInstall();
    startTimer(TimerPeriodMs);
    return true;
}

void UpdaterWindow::StartSilentInstall()
{
    if (installLaunched)
        return;
    installLaunched = true;
    updateManager.LaunchInstaller(productKey, true, "", "");
    panel.SetMessage(InstallingMessage);
    panel.progress = -1.0;
}

ProductRecord* UpdaterWindow::FindProduct()
{
    auto found = updateManager.products.find(productKey);
    return found == updateManager.products.end() ? nullptr : &found->second;
}

void UpdaterWindow::ReportProductMissing()
{
    std::cout << "Error: Product " << productKey.sku << " not found" << std::flush;
    panel.SetMessage(UpdateFailedMessage);
    quitRequested = true;
}

void UpdaterWindow::ShowInstallProgress(const ProductRecord& record)
{
    // Written by the install thread: read once. Negative means not known yet.
    const double installProgress = record.installer.progress;
    if (installProgress >= 0.0)
        panel.progress = installProgress;
}

void UpdaterWindow::ShowInstallFailed()
{
    panel.SetMessage(InstallFailedMessage);
    panel.ShowButtons();
}

void UpdaterWindow::OnEvent(const ProductChangedEvent& /*event*/)
{
    ProductRecord* record = FindProduct();
    if (record == nullptr)
    {
        ReportProductMissing();
        return;
    }

    const ProductStatus status = record->installer.status;
    switch (status)
    {
    case ProductStatus::UpdateNeeded:
        // After the start, nothing else would fetch the installer again: the
        // URL changed under the download, or the file went before its install
        // job ran (which therefore installed nothing). The window's own
        // clean-up after a completed install also ends here, and must not.
        if (quitRequested)
            return;
        panel.SetMessage(DownloadingMessage);
        installLaunched = false;
        RestartDownload();
        return;
    case ProductStatus::DownloadInProgress:
        retryCount = 0;
        panel.SetMessage(DownloadingMessage);
        panel.progress = record->downloader->Progress();
        return;
    case ProductStatus::DownloadPaused:
    case ProductStatus::DownloadInterrupted:
        RestartDownload();
        return;
    case ProductStatus::DownloadError:
    case ProductStatus::Error:
        panel.progress = 0.0;
        if (installLaunched)
        {
            ShowInstallFailed();
            return;
        }
        panel.SetMessage(UpdateFailedMessage);
        quitRequested = true;
        return;
    case ProductStatus::InstallerAvailable:
        StartSilentInstall();
        return;
    case ProductStatus::InstallInProgress:
        panel.SetMessage(InstallingMessage);
        ShowInstallProgress(*record);
        return;
    case ProductStatus::InstallComplete:
        updateManager.CancelDownload(productKey);
        relaunchRequested = true;
        quitRequested = true;
        closeButtonPressed();
        return;
    default:
        std::cout << "Update status not handled: " << static_cast<int32_t>(status) << std::flush;
        return;
    }
}

void UpdaterWindow::RestartDownload()
{
    if (retryCount++ >= MaxDownloadRestarts)
    {
        panel.progress = 0.0;
        panel.SetMessage(UpdateFailedMessage);
        quitRequested = true;
        return;
    }
    updateManager.LaunchDownload(productKey, UpdateManager::NoDownloadFlags);
    // Gives a flaky connection a moment before the next attempt.
    juce::Thread::sleep(RestartPauseMs);
}

bool UpdaterWindow::UpdateStatesGuarded()
{
    // The engine reports its failures by result, but a library error (or a
    // listener's) can still pass through; it ends the update like any other
    // failure instead of escaping into the message loop.
    try
    {
        updateManager.UpdateStates();
        updateManager.ProcessFinishedInstalls();
        return true;
    }
    catch (const std::exception& error)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError, "Update step failed: " << error.what());
    }
    catch (...)
    {
        QUORVEL_LOG(LogCategories::UpdateManager, LogError, "Update step failed: unknown exception");
    }
    panel.SetMessage(UpdateFailedMessage);
    quitRequested = true;
    return false;
}

void UpdaterWindow::FollowStatus(const ProductRecord& record)
{
    switch (record.installer.status)
    {
    case ProductStatus::DownloadInProgress:
        panel.progress = record.downloader->Progress();
        return;
    case ProductStatus::InstallInProgress:
        ShowInstallProgress(record);
        return;
    case ProductStatus::DownloadError:
    case ProductStatus::Error:
        if (installLaunched)
            ShowInstallFailed();
        else
            quitRequested = true;
        return;
    default:
        return;
    }
}

void UpdaterWindow::timerCallback()
{
    if (UpdateStatesGuarded())
    {
        const ProductRecord* record = FindProduct();
        if (record == nullptr)
            ReportProductMissing();
        else
            FollowStatus(*record);
    }
    if (quitRequested)
        closeButtonPressed();
}

void UpdaterWindow::OnLaunchInstaller()
{
    updateManager.RefreshProduct(productKey);
    const bool ok = updateManager.LaunchInstaller(productKey, false, "", "");
    if (ok)
        setAlwaysOnTop(false);
}
} // namespace Quorvel::Updater
