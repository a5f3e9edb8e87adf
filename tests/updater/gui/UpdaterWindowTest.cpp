// The window's update flow, driven tick by tick through a real update manager
// against the test server.
#include "tests/updater/gui/support/GuiTestSupport.h"
#include "tests/updater/gui/support/ReleaseServer.h"

#include "updater/UpdaterCloseButton.h"
#include "updater/UpdaterWindow.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/LogCategories.h"

#include "updatemanager/src/EventSource.h"
#include "updatemanager/src/Events.h"
#include "updatemanager/src/ProductStatus.h"

#include <Poco/Environment.h>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace Quorvel::Testing
{
namespace
{
// The tests compare the message label with these texts exactly, and also use them to tell which
// state the window has reached.
const char* const Downloading = "Downloading latest version...";
const char* const Installing = "Install in progress...";
const char* const UpdateFailed = "Update failed.";
const char* const InstallFailed = "Install failed.";

// The real window but for its quit request, which would end the test's
// message loop for good: here it is only counted.
class TestWindow : public Updater::UpdaterWindow
{
public:
    using Updater::UpdaterWindow::UpdaterWindow;
    void closeButtonPressed() override { ++quitCalls; }
    // May pass 1, because the window can ask again in later steps. Tests that may tick on after
    // the end therefore expect at least 1.
    int quitCalls = 0;
};

// Throws from inside the manager's event delivery, as a library error would
// from inside the update step.
template <class Thrown>
class ThrowingListener : public Quorvel::IEventListener<UpdateManager::ProductChangedEvent>
{
public:
    explicit ThrowingListener(Thrown thrown) : thrown(thrown) {}
    void OnEvent(const UpdateManager::ProductChangedEvent&) override { throw thrown; }

private:
    Thrown thrown;
};

class UpdaterWindowFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_DOWNLOAD_DIR");
        // getenv returns null for an unset variable, and a string must not be built from null. The
        // value is copied because setting the variable may invalidate the pointer.
        if (previous != nullptr)
            savedDownloadDir = previous;
        // Set before any window exists, so that downloads land in the test's own folder, where
        // Installer looks for them.
        Poco::Environment::set("XDG_DOWNLOAD_DIR", downloads);
        release.installer = InstallerScript(marker, 0);
    }

    void TearDown() override
    {
        // The window goes first, while the variable still names the test's folder.
        window.reset();
        Poco::Environment::set("XDG_DOWNLOAD_DIR", savedDownloadDir);
    }

    TestWindow& MakeWindow(const std::string& affinity = "")
    {
        // The new window is built before an earlier one is destroyed, so tests that make several
        // in a loop reset `window` at the end of each pass.
        window = std::make_unique<TestWindow>(release.sku, releases.Host(), affinity);
        // The pause that keeps "Update failed." up has a test of its own.
        window->flow.failureLinger = std::chrono::milliseconds(0);
        return *window;
    }

    // Starts the window; the test then runs the timer itself.
    TestWindow& Started(const std::string& affinity = "")
    {
        MakeWindow(affinity);
        // Not a fatal assertion, because those can only be used in functions that return void.
        EXPECT_TRUE(window->TryStart());
        // From here on nothing but Tick advances the window.
        window->stopTimer();
        return *window;
    }

    // One step of the window, then a short sleep so that the download or the installer can get on.
    // The real timer fires every 50 ms; the shorter pause here just makes the tests faster.
    void Tick()
    {
        window->timerCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The condition is looked at before each step, so one that already holds returns without a
    // tick. After the time-out the result is false, which callers turn into a failure.
    bool TickUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Tick();
        }
        return true;
    }

    UpdateManager::ProductRecord& Record()
    {
        UpdateManager::ProductRecord* record = window->flow.FindProduct();
        EXPECT_NE(record, nullptr);
        return *record;
    }

    UpdateManager::ProductStatus Status() { return Record().installer.status; }
    std::string Message() { return window->panel.messageLabel.getText().toStdString(); }

    // Counts how often the download was begun: the first attempt plus one for each restart.
    // Requests for the resources are left out.
    size_t InstallerRequests()
    {
        size_t count = 0;
        for (const RecordedRequest& request : releases.server.Requests())
            if (request.target == releases.InstallerRoute(release))
                ++count;
        return count;
    }

    std::string Installer() const
    {
        return downloads + "/Quorvel Updater/" + release.sku + "/" + release.installerName;
    }

    // The bar has to be hidden as well, since it and the buttons share the same place in the
    // panel.
    bool ButtonsShown()
    {
        return window->panel.launchInstallerButton.isVisible() &&
               window->panel.quitButton.isVisible() && !window->panel.progressBar.isVisible();
    }

    void ServeSlowly()
    {
        release.installer += std::string(2 * 1024 * 1024, '#');
        releases.Publish(release);
        releases.server.ServeBody(
            releases.InstallerRoute(release),
            ScriptedBody().Trickle(release.installer, 4096, std::chrono::milliseconds(20)));
    }

    void ServeInterrupted()
    {
        release.installer += std::string(64 * 1024, '#');
        releases.Publish(release);
        releases.server.ServeBody(releases.InstallerRoute(release),
                                  CutBody(release.installer, release.installer.size() / 2));
    }

    // First, because the paths below are built from it. The window is last and so is destroyed
    // before the server and the folder it works with.
    TempDir temp;
    const std::string downloads = temp / "Downloads";
    const std::string marker = temp / "installer-runs.txt";
    std::string savedDownloadDir;
    ReleaseServer releases;
    Release release;
    std::unique_ptr<TestWindow> window;
};

TEST_F(UpdaterWindowFlow, ConstructorPicksTheServerAndTheAffinityField)
{
    {
        TestWindow plain(release.sku, "", "");
        EXPECT_EQ(plain.flow.Manager().server, BuildSettings::DefaultServer);
        EXPECT_TRUE(plain.flow.Manager().requestFields.empty());
        EXPECT_EQ(plain.flow.Key().sku, "ABC");
        EXPECT_EQ(plain.flow.Key().type, "soft");
        EXPECT_FALSE(plain.isVisible());
    }
    TestWindow withAffinity(release.sku, "example.test:9", "staging");
    EXPECT_EQ(withAffinity.flow.Manager().server, "example.test:9");
    EXPECT_EQ(withAffinity.flow.Manager().requestFields,
              (Quorvel::UpdateManager::FieldMap{{BuildSettings::AffinityField, "staging"}}));
}

TEST_F(UpdaterWindowFlow, StartShowsTheWindowAndLaunchesTheDownload)
{
    ServeSlowly();
    TestWindow& w = MakeWindow("staging");
    ASSERT_TRUE(w.TryStart());

    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isAlwaysOnTop());
    EXPECT_EQ(w.getName(), "Auto Update");
    EXPECT_FALSE(w.isUsingNativeTitleBar());
    EXPECT_EQ(w.getTitleBarHeight(), 46);
    EXPECT_EQ(w.getBackgroundColour(), juce::Colour(0xfff7f7f7));
    EXPECT_EQ(w.getContentComponent(), &w.panel);
    EXPECT_EQ(w.panel.getBounds(), juce::Rectangle<int>(1, 47, 500, 120));
    EXPECT_EQ(w.getWidth(), 502);
    EXPECT_EQ(w.getHeight(), 168);
    EXPECT_EQ(w.getMinimiseButton(), nullptr);
    EXPECT_EQ(w.getMaximiseButton(), nullptr);
    ASSERT_NE(dynamic_cast<Updater::UpdaterCloseButton*>(w.getCloseButton()), nullptr);
    // Where the process tests click it.
    EXPECT_EQ(w.getCloseButton()->getBounds(), juce::Rectangle<int>(450, 1, 41, 46));
    EXPECT_TRUE(w.isTimerRunning());
    EXPECT_EQ(w.getTimerInterval(), 50);
    EXPECT_EQ(Message(), Downloading);
    EXPECT_EQ(Status(), UpdateManager::ProductStatus::DownloadInProgress);

    const RecordedRequest resources = releases.server.Requests().front();
    EXPECT_EQ(resources.target, releases.ResourcesRoute("ABC"));
    EXPECT_EQ(resources.Field(BuildSettings::AffinityField), "staging");

    // The hidden second window, only ever hidden again.
    EXPECT_EQ(w.logWindow.getName(), "Log window");
    EXPECT_TRUE(w.logWindow.isOnDesktop());
    EXPECT_FALSE(w.logWindow.isVisible());
    EXPECT_NE(w.logWindow.getMinimiseButton(), nullptr);
    EXPECT_NE(w.logWindow.getMaximiseButton(), nullptr);
    w.logWindow.setVisible(true);
    w.logWindow.closeButtonPressed();
    EXPECT_FALSE(w.logWindow.isVisible());
}

TEST_F(UpdaterWindowFlow, EmptyAffinitySendsNoAffinityField)
{
    ServeSlowly();
    Started("");
    EXPECT_FALSE(releases.server.Requests().front().HasField(BuildSettings::AffinityField));
}

TEST_F(UpdaterWindowFlow, StartRefusesWhatItCannotUpdateWithoutShowingTheWindow)
{
    // Each case changes the server, the release or the environment in `arrange`, and the same
    // three checks then follow for all of them.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"product not in the answer", [this] { releases.PublishNothing(release.sku); }},
        {"no resources route", [] {}},
        {"platform too old",
         [this] {
             release.platformMinVersion = "9999.0";
             releases.Publish(release);
         }},
        {"download folder cannot be made",
         [this] {
             releases.Publish(release);
             Poco::Environment::set("XDG_DOWNLOAD_DIR", temp / std::string(300, 'd'));
         }},
    };
    for (const Case& c : cases)
    {
        // A new server has no routes, so no earlier case can answer for a later one. That is also
        // all the case with the empty arrangement needs.
        releases.server = TestServer();
        c.arrange();
        TestWindow& w = MakeWindow();
        EXPECT_FALSE(w.TryStart()) << c.name;
        EXPECT_FALSE(w.isVisible()) << c.name;
        EXPECT_FALSE(w.isTimerRunning()) << c.name;
        window.reset();
        Poco::Environment::set("XDG_DOWNLOAD_DIR", downloads);
    }
}

TEST_F(UpdaterWindowFlow, ProgressFollowsTheDownloader)
{
    ServeSlowly();
    Started();
    ASSERT_TRUE(TickUntil([this] { return window->panel.progress > 0.0; }));
    // Read before the downloader is asked. The download goes on in the background, so its own
    // progress may already be ahead of what the window shows, and the comparison allows for that.
    const double shown = window->panel.progress;
    EXPECT_LT(shown, 1.0);
    EXPECT_LE(shown, Record().downloader->Progress());
    EXPECT_EQ(Message(), Downloading);
}

// A transparent layer over the panel: whatever beneath it is painted, it is
// painted with it.
class PaintCounter : public juce::Component
{
public:
    PaintCounter() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// An expose from another test's window would count as a paint.
class UpdaterWindowAlone : public UpdaterWindowFlow
{
};

TEST_F(UpdaterWindowAlone, TicksOverAStalledDownloadPaintNothing)
{
    release.installer += std::string(256 * 1024, '#');
    releases.Publish(release);
    releases.server.ServeBody(
        releases.InstallerRoute(release),
        ScriptedBody(200, BodyFraming::ContentLength, (int64_t)release.installer.size())
            .Send(release.installer.substr(0, 64 * 1024))
            .Wait(std::chrono::seconds(60)));
    TestWindow& w = Started();
    ASSERT_TRUE(TickUntil([&] { return w.panel.progress > 0.0; }));
    PaintCounter counter;
    w.panel.addAndMakeVisible(counter);
    counter.setBounds(w.panel.getLocalBounds());
    ASSERT_TRUE(PumpUntil([&] { return counter.paints > 0; }, 5000));
    PumpUntil([] { return false; }, 200);

    counter.paints = 0;
    for (int tick = 0; tick < 20; ++tick)
    {
        w.timerCallback();
        PumpUntil([] { return false; }, 50);
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(Status(), UpdateManager::ProductStatus::DownloadInProgress);
    EXPECT_EQ(Message(), Downloading);

    // The layer does see a change.
    w.panel.ShowProgress(0.9);
    EXPECT_TRUE(PumpUntil([&] { return counter.paints > 0; }, 5000));
    w.panel.removeChildComponent(&counter);
    // A stopped server cuts the stalled answer, so that the download ends now
    // rather than at its receive time-out.
    releases.server = TestServer();
}

TEST_F(UpdaterWindowFlow, CompletedInstallRequestsTheRelaunchAndQuits)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = Started();

    bool sawInstallStart = false;
    ASSERT_TRUE(TickUntil([&] {
        if (w.flow.InstallLaunched() && !sawInstallStart)
        {
            sawInstallStart = true;
            EXPECT_EQ(Message(), Installing);
            EXPECT_EQ(w.panel.progress, -1.0);
        }
        return w.flow.RelaunchRequested();
    }));
    EXPECT_TRUE(sawInstallStart);
    // The quit is asked for at once, in the same step.
    EXPECT_GE(w.quitCalls, 1);
    EXPECT_TRUE(w.flow.QuitRequested());
    EXPECT_EQ(SplitLines(ReadFile(marker)), std::vector<std::string>{"/VERYSILENT"});
    EXPECT_FALSE(boost::filesystem::exists(Installer()));
    EXPECT_FALSE(boost::filesystem::exists(Installer() + ".confirm"));
}

TEST_F(UpdaterWindowFlow, InstallerGoneBeforeItsJobRanIsDownloadedAgainAndInstalled)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = Started();

    // The silent install is launched; its job has not been queued yet.
    ASSERT_TRUE(
        TickUntil([&] { return Status() == UpdateManager::ProductStatus::InstallerStart; }));
    boost::filesystem::remove(Installer());
    ASSERT_TRUE(TickUntil([&] { return w.flow.RelaunchRequested() || w.flow.QuitRequested(); }));
    EXPECT_TRUE(w.flow.RelaunchRequested());
    EXPECT_EQ(InstallerRequests(), 2u);
    EXPECT_EQ(SplitLines(ReadFile(marker)), std::vector<std::string>{"/VERYSILENT"});
}

TEST_F(UpdaterWindowFlow, InstallerThatKeepsGoingBeforeItsJobRunsFailsAfterFiveRestarts)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = Started();
    ASSERT_TRUE(TickUntil([&] {
        if (Status() == UpdateManager::ProductStatus::InstallerStart)
            boost::filesystem::remove(Installer());
        return w.flow.QuitRequested();
    }));
    EXPECT_FALSE(w.flow.RelaunchRequested());
    EXPECT_EQ(Message(), UpdateFailed);
    EXPECT_EQ(InstallerRequests(), 6u);
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

TEST_F(UpdaterWindowFlow, FiveInterruptionsRestartTheDownloadAndTheSixthFails)
{
    ServeInterrupted();
    TestWindow& w = Started();

    ASSERT_TRUE(TickUntil([&] {
        // Until the update fails, the window neither quits nor gives up.
        if (Message() == UpdateFailed)
            return true;
        EXPECT_EQ(w.quitCalls, 0);
        return false;
    }));
    // The failure closes the application within the same step.
    EXPECT_GE(w.quitCalls, 1);
    EXPECT_TRUE(w.flow.QuitRequested());
    EXPECT_FALSE(w.flow.RelaunchRequested());
    EXPECT_EQ(w.panel.progress, 0.0);
    EXPECT_EQ(InstallerRequests(), 6u);
    EXPECT_EQ(w.flow.RetryCount(), 6);

    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(InstallerRequests(), 6u) << "no restart after the failure";
}

TEST_F(UpdaterWindowFlow, UpdateFailedStaysUpForThePauseBeforeTheQuit)
{
    release.checksum = std::string(32, '0');
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = MakeWindow();
    w.flow.failureLinger = std::chrono::milliseconds(600);
    ASSERT_TRUE(w.TryStart());
    w.stopTimer();

    ASSERT_TRUE(TickUntil([this] { return Message() == UpdateFailed; }));
    const auto failed = std::chrono::steady_clock::now();
    EXPECT_EQ(w.quitCalls, 0);
    ASSERT_TRUE(TickUntil([&] { return w.quitCalls > 0; }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - failed, std::chrono::milliseconds(500));
    EXPECT_EQ(Message(), UpdateFailed);
    EXPECT_EQ(w.flow.ExitCodeNow(), Quorvel::Updater::ExitCode::DownloadFailed);
    EXPECT_FALSE(w.flow.RelaunchRequested());
}

TEST_F(UpdaterWindowFlow, ProgressBetweenInterruptionsStartsTheCountAgain)
{
    ServeInterrupted();
    TestWindow& w = Started();
    ASSERT_TRUE(TickUntil([&] { return w.flow.RetryCount() == 5; }));
    EXPECT_EQ(InstallerRequests(), 6u);

    // The fifth restart is running: a progress event clears the count...
    ASSERT_EQ(Status(), UpdateManager::ProductStatus::DownloadInProgress);
    w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
    EXPECT_EQ(w.flow.RetryCount(), 0);
    EXPECT_EQ(Message(), Downloading);

    // ...so the next interruption is the first restart again, not the end.
    ASSERT_TRUE(TickUntil([&] { return InstallerRequests() == 7u; }));
    EXPECT_EQ(w.flow.RetryCount(), 1);
    EXPECT_EQ(Message(), Downloading);
    EXPECT_FALSE(w.flow.QuitRequested());
    EXPECT_EQ(w.quitCalls, 0);
}

TEST_F(UpdaterWindowFlow,
       FailedSilentInstallShowsBothButtonsAndAnotherInstallerAvailableChangesNothing)
{
    release.installer = InstallerScript(marker, 1);
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = Started();

    ASSERT_TRUE(TickUntil([this] { return Message() == InstallFailed; }));
    EXPECT_TRUE(ButtonsShown());
    EXPECT_EQ(w.panel.progress, 0.0);
    // The failed job is refreshed: the complete installer is there again.
    ASSERT_TRUE(
        TickUntil([this] { return Status() == UpdateManager::ProductStatus::InstallerAvailable; }));

    w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
    EXPECT_EQ(Status(), UpdateManager::ProductStatus::InstallerAvailable)
        << "no second silent install";
    EXPECT_EQ(Message(), InstallFailed);
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(SplitLines(ReadFile(marker)).size(), 1u);
    EXPECT_TRUE(ButtonsShown());
    EXPECT_EQ(w.quitCalls, 0) << "a failed install keeps the window open";
    EXPECT_FALSE(w.flow.QuitRequested());
}

TEST_F(UpdaterWindowFlow, LaunchInstallerButtonRunsTheInstallerInteractively)
{
    release.installer = InstallerScript(marker, 1);
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = Started();
    ASSERT_TRUE(TickUntil([this] { return Message() == InstallFailed; }));
    ASSERT_TRUE(w.isAlwaysOnTop());

    w.panel.buttonClicked(&w.panel.launchInstallerButton);
    EXPECT_FALSE(w.isAlwaysOnTop()) << "the installer's window may come to the front";
    ASSERT_TRUE(TickUntil([this] { return SplitLines(ReadFile(marker)).size() == 2; }));
    EXPECT_EQ(SplitLines(ReadFile(marker)), (std::vector<std::string>{"/VERYSILENT", ""}));

    w.panel.buttonClicked(&w.panel.quitButton);
    EXPECT_EQ(w.quitCalls, 1);
    EXPECT_FALSE(w.flow.RelaunchRequested());
}

// The same error after the silent install was launched is a row of the flow's
// table (tests/updater/UpdateFlowTest.cpp); the panel's buttons for it are
// shown by the failed silent install above.
TEST_F(UpdaterWindowFlow, DownloadErrorBeforeAnyInstallFailsTheUpdate)
{
    release.checksum = std::string(32, '0');
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = Started();

    ASSERT_TRUE(
        TickUntil([this] { return Status() == UpdateManager::ProductStatus::DownloadError; }));
    Tick();
    EXPECT_EQ(w.panel.progress, 0.0);
    EXPECT_EQ(Message(), UpdateFailed);
    EXPECT_FALSE(ButtonsShown());
    EXPECT_TRUE(w.flow.QuitRequested());
    EXPECT_GE(w.quitCalls, 1);
    EXPECT_FALSE(boost::filesystem::exists(marker));
}

TEST_F(UpdaterWindowFlow, StatusesWithoutActionOnlyPrintTheirValue)
{
    ServeSlowly();
    TestWindow& w = Started();
    const std::vector<UpdateManager::ProductStatus> statuses{
        UpdateManager::ProductStatus::Unknown,
        UpdateManager::ProductStatus::UpToDate,
        UpdateManager::ProductStatus::WaitingForOtherDownloads,
        UpdateManager::ProductStatus::InstallerStart,
        UpdateManager::ProductStatus::UninstallerStart,
        UpdateManager::ProductStatus::UninstallInProgress,
        UpdateManager::ProductStatus::UninstallComplete,
        UpdateManager::ProductStatus::UnsupportedPlatform,
    };
    // A count above zero kept through these statuses is a row of the flow's table.
    const int32_t retries = w.flow.RetryCount();
    w.panel.progress = 0.25;
    for (UpdateManager::ProductStatus status : statuses)
    {
        Record().installer.status = status;
        testing::internal::CaptureStdout();
        w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Update status not handled: " + std::to_string(static_cast<int>(status)));
        EXPECT_EQ(Message(), Downloading);
        EXPECT_EQ(w.panel.progress, 0.25);
        EXPECT_EQ(w.flow.RetryCount(), retries);
        EXPECT_FALSE(w.flow.QuitRequested());
        EXPECT_FALSE(w.flow.InstallLaunched());
    }

    // An up-to-date product leaves the window running.
    Record().installer.status = UpdateManager::ProductStatus::UpToDate;
    testing::internal::CaptureStdout();
    w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update status not handled: 1");
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(w.quitCalls, 0);
    EXPECT_EQ(Message(), Downloading);
}

TEST_F(UpdaterWindowFlow, InstallProgressIsShownOnlyOnceKnown)
{
    ServeSlowly();
    TestWindow& w = Started();
    Record().downloader->Stop();
    Record().installer.status = UpdateManager::ProductStatus::InstallInProgress;
    w.panel.progress = 0.5;

    Record().installer.progress = -1.0;
    w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
    EXPECT_EQ(Message(), Installing);
    EXPECT_EQ(w.panel.progress, 0.5);
    Tick();
    EXPECT_EQ(w.panel.progress, 0.5);

    Record().installer.progress = 0.75;
    Tick();
    EXPECT_EQ(w.panel.progress, 0.75);
    Record().installer.progress = 0.25;
    w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
    EXPECT_EQ(w.panel.progress, 0.25);
    EXPECT_EQ(w.quitCalls, 0);
}

TEST_F(UpdaterWindowFlow, ProductMissingFromTheTableFailsTheUpdate)
{
    ServeSlowly();
    TestWindow& w = Started();
    w.flow.Manager().products.clear();

    testing::internal::CaptureStdout();
    w.flow.OnEvent(UpdateManager::ProductChangedEvent{"ABC", "soft"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Product ABC not found");
    EXPECT_EQ(Message(), UpdateFailed);
    EXPECT_TRUE(w.flow.QuitRequested());
    EXPECT_EQ(w.quitCalls, 0) << "the quit waits for the next step";

    testing::internal::CaptureStdout();
    Tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Product ABC not found");
    EXPECT_EQ(w.quitCalls, 1);
    EXPECT_FALSE(w.flow.RelaunchRequested());
}

TEST_F(UpdaterWindowFlow, ExceptionOutOfTheUpdateStepFailsTheUpdate)
{
    struct Case
    {
        const char* name;
        std::function<
            std::unique_ptr<Quorvel::IEventListener<UpdateManager::ProductChangedEvent>>()>
            make;
        const char* logged;
    };
    const std::vector<Case> cases{
        {"standard exception",
         [] {
             return std::make_unique<ThrowingListener<std::runtime_error>>(
                 std::runtime_error("confirm file: write error"));
         },
         "confirm file: write error"},
        {"other exception", [] { return std::make_unique<ThrowingListener<int>>(42); },
         "unknown exception"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        releases.Publish(release);
        releases.ServeInstaller(release);
        LogCapture log(LogError);
        TestWindow& w = Started();
        auto thrower = c.make();
        w.flow.Manager().AddListener(thrower.get());

        // The first status change of the step (the finished download) throws.
        ASSERT_TRUE(TickUntil([&] { return w.quitCalls > 0; }));
        w.flow.Manager().RemoveListener(thrower.get());
        EXPECT_EQ(Message(), UpdateFailed);
        EXPECT_TRUE(w.flow.QuitRequested());
        EXPECT_FALSE(w.flow.RelaunchRequested());
        bool found = false;
        for (const std::string& line : log.Lines())
            found = found || (line.find(LogCategories::UpdateManager) != std::string::npos &&
                              line.find("error") != std::string::npos &&
                              line.find(c.logged) != std::string::npos);
        EXPECT_TRUE(found) << "no error line naming " << c.logged;
        window.reset();
    }
}

TEST_F(UpdaterWindowFlow, StopEndsTheTimerAndTheEvents)
{
    releases.Publish(release);
    releases.ServeInstaller(release);
    TestWindow& w = MakeWindow();
    ASSERT_TRUE(w.TryStart());
    w.Stop();
    EXPECT_FALSE(w.isTimerRunning());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Status() != UpdateManager::ProductStatus::InstallerAvailable &&
           std::chrono::steady_clock::now() < end)
    {
        w.flow.Manager().UpdateStates();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(Status(), UpdateManager::ProductStatus::InstallerAvailable);
    EXPECT_FALSE(w.flow.InstallLaunched()) << "the window heard an event after Stop";
    EXPECT_EQ(Message(), Downloading);
}
} // namespace
} // namespace Quorvel::Testing
