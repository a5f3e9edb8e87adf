// The real update flow in one process: a resources answer and a slowly served
// installer on the test server, a real update manager, and a recording view.
// Each case starts the flow, then plays a sequence of product statuses as
// the engine would report them (by an event, or seen on a step) and checks
// the view's calls, the outcome and the relaunch request.

#include "tests/updater/support/FlowHarness.h"
#include "tests/updatemanager/support/EngineHarness.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TestServer.h"

#include "updatemanager/src/ProductStatus.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using Updater::ExitCode;
using Status = UpdateManager::ProductStatus;

// Big enough, and served slowly enough, that no download ends during a case.
const std::string Installer(2 * 1024 * 1024, '#');
const std::string Size = std::to_string(Installer.size());

const std::string Downloading = "message Downloading latest version...";
const std::string Installing = "message Install in progress...";
const std::string UpdateFailed = "message Update failed.";
const std::string InstallFailed = "message Install failed.";
const std::string DownloadPart = "download part of " + Size;
const std::string DownloadAll = "download all of " + Size;
// What launching the silent install shows.
const std::vector<std::string> SilentInstall{DownloadAll, Installing, "progress -1"};

enum class Act
{
    Event,         // the status is set, then a product-changed event arrives
    Step,          // the status (if any) is set, then the front end's timer steps the flow
    UserQuit,      // the user ends the flow
    RemoveProduct, // the product leaves the manager's table, then an event arrives
};

struct Step
{
    Act act;
    std::optional<Status> status;
    double installProgress = -1.0;
};

Step On(Status status, double installProgress = -1.0)
{
    return Step{Act::Event, status, installProgress};
}
Step Tick(std::optional<Status> status = std::nullopt, double installProgress = -1.0)
{
    return Step{Act::Step, status, installProgress};
}
const Step Quit{Act::UserQuit, std::nullopt};
const Step Remove{Act::RemoveProduct, std::nullopt};

std::vector<Step> Times(int count, const Step& step)
{
    return std::vector<Step>(static_cast<size_t>(count), step);
}

template <class T>
std::vector<T> Join(const std::vector<std::vector<T>>& parts)
{
    std::vector<T> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

std::string Unhandled(Status status)
{
    return "Update status not handled: " + std::to_string(static_cast<int>(status));
}

struct FlowCase
{
    FlowCase(const char* name, std::vector<Step> steps, std::vector<std::string> calls)
        : name(name), steps(std::move(steps)), calls(std::move(calls))
    {
    }
    FlowCase& Ends(ExitCode code)
    {
        outcome = code;
        return *this;
    }
    FlowCase& Relaunches()
    {
        relaunch = true;
        return *this;
    }
    // `count` restarts in a row at the end, and as many downloads after the start's.
    FlowCase& Restarts(int32_t count)
    {
        return Restarts(count, static_cast<size_t>(count));
    }
    FlowCase& Restarts(int32_t count, size_t launched)
    {
        retries = count;
        downloads = 1 + launched;
        return *this;
    }
    FlowCase& LaunchesTheSilentInstall()
    {
        installLaunched = true;
        return *this;
    }
    FlowCase& Prints(std::string text)
    {
        printed = std::move(text);
        return *this;
    }

    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> calls;  // after the start's "Downloading latest version..."
    std::optional<ExitCode> outcome; // unset: the flow still runs
    bool relaunch = false;
    int32_t retries = 0;  // the restart count at the end
    size_t downloads = 1; // downloads launched, the start's included
    bool installLaunched = false;
    std::string printed; // standard output
};

void PrintTo(const FlowCase& flowCase, std::ostream* out)
{
    *out << flowCase.name;
}

const std::vector<FlowCase> Cases{
    FlowCase("AnInterruptionRestartsTheDownload", {On(Status::DownloadInterrupted)}, {})
        .Restarts(1),
    FlowCase("APauseRestartsTheDownload", {On(Status::DownloadPaused)}, {}).Restarts(1),
    FlowCase("FiveInterruptionsRestartAndTheSixthFails",
             Join<Step>({Times(6, On(Status::DownloadInterrupted)), {Tick()}}),
             {"progress 0", UpdateFailed, "quit"})
        .Ends(ExitCode::DownloadFailed)
        .Restarts(6, 5),
    FlowCase("ProgressBetweenInterruptionsStartsTheCountAgain",
             {On(Status::DownloadInterrupted), On(Status::DownloadInProgress),
              On(Status::DownloadInterrupted)},
             {Downloading, DownloadPart})
        .Restarts(1, 2),
    // Nothing else would fetch the installer again once its URL changed or
    // the file went: the download restarts, and the restart counts.
    FlowCase("UpdateNeededRestartsTheDownload", {On(Status::UpdateNeeded)}, {Downloading})
        .Restarts(1),
    FlowCase("SixUpdatesNeededInARowFail",
             Join<Step>({Times(6, On(Status::UpdateNeeded)), {Tick()}}),
             Join<std::string>({std::vector<std::string>(6, Downloading),
                                {"progress 0", UpdateFailed, "quit"}}))
        .Ends(ExitCode::DownloadFailed)
        .Restarts(6, 5),
    FlowCase("TwoInstallersAvailableLaunchTheSilentInstallOnce",
             {On(Status::InstallerAvailable), On(Status::InstallerAvailable)}, SilentInstall)
        .LaunchesTheSilentInstall(),
    FlowCase("UpdateNeededAfterTheSilentInstallDownloadsAndInstallsAgain",
             {On(Status::InstallerAvailable), On(Status::UpdateNeeded),
              On(Status::InstallerAvailable)},
             Join<std::string>({SilentInstall, {Downloading}, SilentInstall}))
        .Restarts(1)
        .LaunchesTheSilentInstall(),
    FlowCase("DownloadErrorBeforeAnyInstallFailsTheUpdate", {On(Status::DownloadError), Tick()},
             {"progress 0", UpdateFailed, "quit"})
        .Ends(ExitCode::DownloadFailed),
    FlowCase("DownloadErrorAfterTheSilentInstallFailsTheInstallAndTheFlowStays",
             {On(Status::InstallerAvailable), On(Status::DownloadError), Tick()},
             Join<std::string>({SilentInstall,
                                {"progress 0", InstallFailed, "install failed", InstallFailed,
                                 "install failed"}}))
        .Ends(ExitCode::InstallFailed)
        .LaunchesTheSilentInstall(),
    FlowCase("ErrorSeenOnAStepBeforeAnyInstallQuitsWithoutAMessage", {Tick(Status::Error)},
             {"quit"})
        .Ends(ExitCode::DownloadFailed),
    FlowCase("ErrorSeenOnAStepAfterTheSilentInstallFailsTheInstall",
             {On(Status::InstallerAvailable), Tick(Status::Error)},
             Join<std::string>({SilentInstall, {InstallFailed, "install failed"}}))
        .Ends(ExitCode::InstallFailed)
        .LaunchesTheSilentInstall(),
    FlowCase("InstallCompleteRequestsTheRelaunchAtOnce", {On(Status::InstallComplete)}, {"quit"})
        .Ends(ExitCode::Success)
        .Relaunches(),
    // The flow's own clean-up after the install reports UpdateNeeded.
    FlowCase("UpdateNeededAfterTheCompletedInstallIsLeftAlone",
             {On(Status::InstallComplete), On(Status::UpdateNeeded), Tick()}, {"quit", "quit"})
        .Ends(ExitCode::Success)
        .Relaunches(),
    FlowCase("InstallProgressIsShownOnlyOnceKnown",
             {On(Status::InstallInProgress), Tick(Status::InstallInProgress, 0.75),
              On(Status::InstallInProgress, 0.25)},
             {Installing, "progress 0.75", Installing, "progress 0.25"}),
    FlowCase("StatusesWithoutActionOnlyPrintTheirValue",
             {On(Status::DownloadInterrupted), On(Status::Unknown), On(Status::UpToDate),
              On(Status::WaitingForOtherDownloads), On(Status::InstallerStart),
              On(Status::UninstallerStart), On(Status::UninstallInProgress),
              On(Status::UninstallComplete), On(Status::UnsupportedPlatform)},
             {})
        .Restarts(1)
        .Prints(Unhandled(Status::Unknown) + Unhandled(Status::UpToDate) +
                Unhandled(Status::WaitingForOtherDownloads) + Unhandled(Status::InstallerStart) +
                Unhandled(Status::UninstallerStart) + Unhandled(Status::UninstallInProgress) +
                Unhandled(Status::UninstallComplete) + Unhandled(Status::UnsupportedPlatform)),
    FlowCase("ProductMissingFromTheTableFailsTheUpdate", {Remove, Tick()},
             {UpdateFailed, UpdateFailed, "quit"})
        .Ends(ExitCode::Failure)
        .Prints("Error: Product ABC not foundError: Product ABC not found"),
    FlowCase("UserQuitCancelsOnTheNextStep", {Quit, Tick()}, {DownloadPart, "quit"})
        .Ends(ExitCode::Cancelled),
    FlowCase("UserQuitAfterAFailureKeepsTheFailure", {On(Status::DownloadError), Quit},
             {"progress 0", UpdateFailed})
        .Ends(ExitCode::DownloadFailed),
};

// A temporary home, and a server with the release of "ABC".
class FlowFixture : public EngineTest
{
protected:
    FlowFixture()
    {
        server.ServeBody("/files/" + SetupFile,
                         ScriptedBody().Trickle(Installer, 4096, std::chrono::milliseconds(20)));
        Release release;
        release.permalink = server.Url("/files/" + SetupFile);
        release.size = static_cast<int64_t>(Installer.size());
        release.checksum = Md5Of(Installer);
        server.Serve(ResourcesPath, Response{200, ResourcesAnswer({release}),
                                             {{"Content-Type", "application/json"}}});
    }

    Updater::FlowSettings Settings() const
    {
        Updater::FlowSettings settings;
        settings.sku = "ABC";
        settings.server = "127.0.0.1:" + std::to_string(server.Port());
        return settings;
    }

    TestServer server;
};

class UpdateFlowTable : public FlowFixture, public testing::WithParamInterface<FlowCase>
{
protected:
    void Play(Updater::UpdateFlow& flow, const Step& step)
    {
        if (step.act == Act::RemoveProduct)
            flow.Manager().products.clear();
        if (step.status)
        {
            UpdateManager::ProductRecord* record = flow.FindProduct();
            ASSERT_NE(record, nullptr);
            record->installer.status = *step.status;
            record->installer.progress = step.installProgress;
        }
        switch (step.act)
        {
        case Act::Event:
        case Act::RemoveProduct:
            flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", UpdateManager::SoftType});
            return;
        case Act::Step:
            flow.Tick();
            return;
        case Act::UserQuit:
            flow.UserQuit();
            return;
        }
    }
};

TEST_P(UpdateFlowTable, ViewOutcomeAndRelaunchFollowTheStatuses)
{
    const FlowCase& flowCase = GetParam();
    RecordingView view;
    Updater::UpdateFlow flow(view, Settings());
    flow.failureLinger = std::chrono::milliseconds(0);
    LogCapture log;
    ASSERT_TRUE(flow.Start()) << flow.OutcomeText();
    EXPECT_EQ(view.calls, std::vector<std::string>{Downloading});
    view.calls.clear();

    testing::internal::CaptureStdout();
    for (const Step& step : flowCase.steps)
        Play(flow, step);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), flowCase.printed);

    EXPECT_EQ(view.calls, flowCase.calls);
    EXPECT_EQ(flow.Outcome(), flowCase.outcome);
    EXPECT_EQ(flow.ExitCodeNow(), flowCase.outcome.value_or(ExitCode::Cancelled));
    EXPECT_EQ(flow.RelaunchRequested(), flowCase.relaunch);
    EXPECT_EQ(flow.QuitRequested(), flowCase.outcome.has_value() &&
                                        *flowCase.outcome != ExitCode::InstallFailed);
    EXPECT_EQ(flow.RetryCount(), flowCase.retries);
    EXPECT_EQ(flow.InstallLaunched(), flowCase.installLaunched);
    EXPECT_EQ(log.Count(" Launch download for ABC (soft/ABC)"), flowCase.downloads);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UpdateFlowTable, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });

// An install that a restart of the computer completes (an MSI package's
// 3010) is a success, relaunched at once, and its outcome says so.
TEST_F(FlowFixture, AnInstallThatNeedsARestartSaysSoAndRelaunches)
{
    for (const bool restart : {false, true})
    {
        SCOPED_TRACE(restart);
        RecordingView view;
        Updater::UpdateFlow flow(view, Settings());
        ASSERT_TRUE(flow.Start()) << flow.OutcomeText();
        UpdateManager::ProductRecord* record = flow.FindProduct();
        ASSERT_NE(record, nullptr);
        record->installer.restartRequired = restart;
        record->installer.status = Status::InstallComplete;
        flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", UpdateManager::SoftType});
        EXPECT_EQ(flow.ExitCodeNow(), ExitCode::Success);
        EXPECT_TRUE(flow.RelaunchRequested());
        EXPECT_EQ(flow.OutcomeText(),
                  restart ? "Update installed; restart the computer to complete it" : "");
    }
}

// What the start finds: the installed version, the server's answer, and what
// an earlier run left in the updater's folder.
struct StartCase
{
    StartCase(const char* name, bool runs, std::vector<std::string> calls)
        : name(name), runs(runs), calls(std::move(calls))
    {
    }
    StartCase& Installed(std::string version)
    {
        installedVersion = std::move(version);
        return *this;
    }
    StartCase& Unreleased()
    {
        released = false;
        return *this;
    }
    // The product's entry lacks its version: the server answered, unusably.
    StartCase& WithInvalidEntry()
    {
        invalidEntry = true;
        return *this;
    }
    StartCase& WithConfirmedInstaller()
    {
        confirmedInstaller = true;
        return *this;
    }
    StartCase& Ends(ExitCode code)
    {
        outcome = code;
        return *this;
    }
    StartCase& Relaunches()
    {
        relaunch = true;
        return *this;
    }
    StartCase& Downloads()
    {
        downloads = 1;
        return *this;
    }
    StartCase& LaunchesTheSilentInstall()
    {
        installLaunched = true;
        return *this;
    }

    const char* name;
    bool runs; // Start's answer
    std::vector<std::string> calls;
    std::string installedVersion;
    bool released = true;            // false: the answer has no release of the product
    bool invalidEntry = false;
    bool confirmedInstaller = false; // this release's installer and its confirm file are there
    std::optional<ExitCode> outcome;
    bool relaunch = false;
    size_t downloads = 0;
    bool installLaunched = false;
};

void PrintTo(const StartCase& startCase, std::ostream* out)
{
    *out << startCase.name;
}

const std::vector<StartCase> StartCases{
    StartCase("AnUpdateStartsTheDownload", true, {Downloading}).Downloads(),
    StartCase("AnInstalledVersionUpToDateEndsAtOnceWithARelaunch", false, {})
        .Installed("1.0")
        .Ends(ExitCode::Success)
        .Relaunches(),
    StartCase("AProductWithoutAReleaseEnds", false, {}).Unreleased().Ends(ExitCode::ProductUnknown),
    StartCase("AnEntryRefusedAsInvalidIsNoUsableAnswer", false, {})
        .WithInvalidEntry()
        .Ends(ExitCode::ServerUnreachable),
    StartCase("AConfirmedInstallerOfThisReleaseIsInstalledWithoutADownload", true,
              {Installing, "progress -1"})
        .WithConfirmedInstaller()
        .LaunchesTheSilentInstall(),
};

class UpdateFlowStart : public FlowFixture, public testing::WithParamInterface<StartCase>
{
};

TEST_P(UpdateFlowStart, FollowsWhatTheStartFinds)
{
    const StartCase& startCase = GetParam();
    if (!startCase.released)
        server.Serve(ResourcesPath, Response{200, ResourcesAnswer({}),
                                             {{"Content-Type", "application/json"}}});
    if (startCase.invalidEntry)
        server.Serve(ResourcesPath,
                     Response{200,
                              "{\"resources\": [{\"product_sku\": \"ABC\", \"name\": \"ABC\", "
                              "\"permalink\": \"" + server.Url("/files/" + SetupFile) + "\"}]}",
                              {{"Content-Type", "application/json"}}});
    if (startCase.confirmedInstaller)
    {
        boost::filesystem::create_directories(abcFolder);
        WriteFile((abcFolder / SetupFile).string(), Installer);
        WriteFile((abcFolder / (SetupFile + ".confirm")).string(),
                  "{\"size\": \"" + Size + "\", \"checksum\": \"" + Md5Of(Installer) +
                      "\", \"extension\": \"" + ScriptExtension() + "\"}\n");
    }
    Updater::FlowSettings settings = Settings();
    settings.installedVersion = startCase.installedVersion;
    RecordingView view;
    Updater::UpdateFlow flow(view, settings);
    LogCapture log;

    EXPECT_EQ(flow.Start(), startCase.runs) << flow.OutcomeText();
    EXPECT_EQ(view.calls, startCase.calls);
    EXPECT_EQ(flow.Outcome(), startCase.outcome);
    EXPECT_EQ(flow.RelaunchRequested(), startCase.relaunch);
    EXPECT_EQ(flow.InstallLaunched(), startCase.installLaunched);
    EXPECT_EQ(log.Count(" Launch download for ABC (soft/ABC)"), startCase.downloads);
    // Only a flow that runs takes its lock in the updater's own folder.
    EXPECT_EQ(boost::filesystem::exists(abcFolder / "ABC.lock"), startCase.runs);
}

INSTANTIATE_TEST_SUITE_P(Start, UpdateFlowStart, testing::ValuesIn(StartCases),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
} // namespace Quorvel::Testing
