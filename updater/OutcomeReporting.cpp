#include "updater/OutcomeReporting.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/UrlPassword.h"
#include "platform/SystemInfo.h"
#include "updatemanager/src/ReportSender.h"

#include <optional>

namespace Quorvel::Updater
{
namespace
{
std::optional<std::string>& AddressOverride()
{
    static std::optional<std::string> address;
    return address;
}

// The one report of this process's run.
std::string& KeptReport()
{
    static std::string document;
    return document;
}

std::string SystemVersion()
{
    const auto version = Platform::RunningOsVersion();
    if (!version)
        return "";
    return std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
           std::to_string(version->servicePack);
}
} // namespace

UpdateManager::OutcomeReport MakeOutcomeReport(UpdateFlow& flow)
{
    UpdateManager::OutcomeReport report;
    report.sku = flow.Key().sku;
    report.type = flow.Key().type;
    report.channel = flow.Manager().channel;
    report.installationId = flow.Manager().InstallationId();
    report.installedVersion = flow.InstalledVersion();
    report.offeredVersion = report.installedVersion;
    if (const UpdateManager::ProductRecord* record = flow.FindProduct())
    {
        if (!record->description.heldBack && !record->description.latestVersion.empty())
            report.offeredVersion = record->description.latestVersion;
        report.bytesDownloaded = record->downloader->BytesReceived();
        report.resumed = record->downloader->Resumed();
    }
    report.outcome = UpdateManager::OutcomeNames().at(static_cast<size_t>(ToInt(flow.ExitCodeNow())));
    report.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - flow.StartedAt()).count();
    report.platform = BuildSettings::PlatformWord;
    report.systemVersion = SystemVersion();
    return report;
}

void KeepOutcomeReport(UpdateFlow& flow)
{
    if (!ReportAddress().empty())
        KeptReport() = UpdateManager::FormatReport(MakeOutcomeReport(flow));
}

void SendKeptOutcomeReport()
{
    const std::string address = ReportAddress();
    if (address.empty() || KeptReport().empty())
        return;
    std::string problem;
    if (UpdateManager::SendReport(address, KeptReport(), ReportWait, problem))
        QUORVEL_LOG(LogCategories::UpdateManager, LogInfo,
                    "Outcome report sent to " << MaskUrlPassword(address));
    else
        QUORVEL_LOG(LogCategories::UpdateManager, LogWarning,
                    "Outcome report not sent to " << MaskUrlPassword(address) << ": " << problem);
}

std::string ReportAddress()
{
    return AddressOverride().value_or(BuildSettings::ReportUrl);
}

void OverrideReportAddress(const std::string& address)
{
    AddressOverride() = address;
}
} // namespace Quorvel::Updater
