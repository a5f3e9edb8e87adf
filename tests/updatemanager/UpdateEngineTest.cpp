// The engine end to end, driven by the updater's own update flow as its front
// ends drive it (Start, then a step every 50 ms), against the project's test
// server serving a resources answer and a real installer (a shell script, or
// a batch file on Windows) into a Downloads folder in a temporary home.

#include "tests/updatemanager/support/EngineHarness.h"
#include "tests/updater/support/FlowHarness.h"

#include "common/BuildSettings.h"

#include "tests/support/FolderModes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/Scripts.h"
#include "tests/support/TestServer.h"

#include <Poco/DateTime.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;
// The class, which has its namespace's name: the directive alone leaves the
// name ambiguous here.
using UpdateManager::UpdateManager;

namespace fs = boost::filesystem;

// A script that appends its arguments to `record` and exits with `exitCode`,
// padded with lines it never reaches to `size` bytes (0: not padded).
std::string InstallerScript(const std::string& record, int exitCode, size_t size = 0)
{
    return Script().Record(record).Exit(exitCode).PaddedTo(size).Text();
}

const std::vector<std::string> OneSilentRun{"/VERYSILENT"};

std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::ostringstream archive;
    Poco::Zip::Compress compress(archive, true);
    for (const auto& [name, content] : entries)
    {
        std::istringstream input(content);
        compress.addFile(input, Poco::DateTime(), Poco::Path(name, Poco::Path::PATH_UNIX));
    }
    compress.close();
    return archive.str();
}

const ProductKey Abc{"ABC", SoftType};

// The engine's periodic step alone, every 50 ms until `done`; false when 30 s
// passed first.
bool StepUntil(UpdateManager& manager, const std::function<bool()>& done,
               bool finishedInstalls = true)
{
    return WaitUntil(
        [&] {
            if (done())
                return true;
            manager.UpdateStates();
            if (finishedInstalls)
                manager.ProcessFinishedInstalls();
            return false;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
}

using Seen = std::vector<std::optional<ProductStatus>>;

bool Contains(const Seen& seen, ProductStatus status)
{
    return std::find(seen.begin(), seen.end(), status) != seen.end();
}

// True when the engine logged switches to these statuses in this order,
// other lines between. The statuses seen at events depend on which listener
// the manager calls first: the flow's own reaction may come before. (The
// install thread's switch to InstallComplete is not always logged; the
// relaunch request tells it.)
bool SwitchedInOrder(const LogCapture& log, const std::vector<ProductStatus>& expected)
{
    const std::vector<std::string> messages = log.Messages();
    auto next = messages.begin();
    for (ProductStatus status : expected)
    {
        const std::string ending = std::string(" to ") + ProductStatusName(status);
        next = std::find_if(next, messages.end(), [&](const std::string& message) {
            return message.find(" switch from ") != std::string::npos &&
                   boost::algorithm::ends_with(message, ending);
        });
        if (next == messages.end())
            return false;
        ++next;
    }
    return true;
}

// What was on disk once the download was confirmed and until the installer
// ran: the flow deletes both files when the install has completed. Taken
// again at every event that finds the product there (whichever listener the
// manager calls first), so an installer left by an earlier run is replaced
// by the one that ran.
class InstallSnapshot : public Quorvel::IEventListener<ProductChangedEvent>
{
public:
    void Listen(UpdateManager& source)
    {
        manager = &source;
        installerThere = false;
        installerContent.clear();
        confirm.clear();
        source.AddListener(this);
    }

    void OnEvent(const ProductChangedEvent&) override
    {
        const auto found = manager->products.find(Abc);
        if (found == manager->products.end() || !Downloaded(found->second.installer.status))
            return;
        const Installer& installer = found->second.installer;
        installerThere = fs::exists(installer.installerPath);
        installerContent = ReadFile(installer.installerPath.string());
        confirm = ReadFile(installer.ConfirmPath().string());
    }

    bool installerThere = false;
    std::string installerContent;
    std::string confirm;

private:
    static bool Downloaded(ProductStatus status)
    {
        return status == ProductStatus::InstallerAvailable ||
               status == ProductStatus::InstallerStart ||
               status == ProductStatus::InstallInProgress;
    }

    UpdateManager* manager = nullptr;
};

class UpdateEngine : public EngineTest
{
protected:
    std::string ServerHost() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    // The flow for "ABC" against the test server, its engine heard by the
    // fixture's recorders. The view is the fixture's, emptied.
    std::unique_ptr<Updater::UpdateFlow> MakeFlow(const std::string& affinity = "")
    {
        Updater::FlowSettings settings;
        settings.sku = Abc.sku;
        settings.server = ServerHost();
        settings.affinity = affinity;
        view.calls.clear();
        auto flow = std::make_unique<Updater::UpdateFlow>(view, settings);
        flow->failureLinger = std::chrono::milliseconds(0);
        events.Listen(flow->Manager());
        snapshot.Listen(flow->Manager());
        return flow;
    }
    bool RunUntilQuit(Updater::UpdateFlow& flow)
    {
        return TickUntil(flow, [this] { return view.QuitAsked(); });
    }
    static ProductStatus Status(Updater::UpdateFlow& flow)
    {
        return flow.FindProduct()->installer.status;
    }

    // Serves `content` at /files/NAME and a resources answer naming it with
    // its size and checksum.
    Release Publish(const std::string& name, const std::string& content)
    {
        server.ServeFile("/files/" + name, content);
        Release release;
        release.permalink = server.Url("/files/" + name);
        release.size = static_cast<int64_t>(content.size());
        release.checksum = Md5Of(content);
        Answer(release);
        return release;
    }
    void Answer(const Release& release)
    {
        server.Serve(ResourcesPath, Response{200, ResourcesAnswer({release}),
                                             {{"Content-Type", "application/json"}}});
    }

    // An installer an earlier run downloaded and confirmed, as it left it.
    void KeepConfirmed(const std::string& content)
    {
        fs::create_directories(abcFolder);
        WriteFile((abcFolder / SetupFile).string(), content);
        WriteFile((abcFolder / (SetupFile + ".confirm")).string(),
                  "{\"size\": \"" + std::to_string(content.size()) + "\", \"checksum\": \"" +
                      Md5Of(content) + "\", \"extension\": \"" + ScriptExtension() + "\"}");
    }

    std::vector<RecordedRequest> RequestsFor(const std::string& path) const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.Requests())
            if (request.target.compare(0, path.size(), path) == 0)
                found.push_back(request);
        return found;
    }

    TestServer server;
    const std::string record = home / "installer-runs";
    RecordingView view;
    InstallSnapshot snapshot;
};

TEST_F(UpdateEngine, WholePathEndsInstalledAndTheFlowsCancelDeletesBothFiles)
{
    const std::string installer = InstallerScript(record, 0);
    Publish(SetupFile, installer);
    auto flow = MakeFlow("beta");
    LogCapture log;

    ASSERT_TRUE(flow->Start());
    EXPECT_EQ(Status(*flow), ProductStatus::DownloadInProgress);
    EXPECT_TRUE(fs::is_directory(downloads)) << "the Downloads folder is created on launch";
    ASSERT_TRUE(RunUntilQuit(*flow));

    EXPECT_TRUE(flow->RelaunchRequested());
    EXPECT_EQ(flow->Outcome(), Updater::ExitCode::Success);
    EXPECT_TRUE(SwitchedInOrder(log, {ProductStatus::InstallerAvailable,
                                      ProductStatus::InstallInProgress}));
    EXPECT_TRUE(snapshot.installerThere);
    EXPECT_EQ(snapshot.installerContent, installer);
    EXPECT_NE(snapshot.confirm.find("\"size\": \"" + std::to_string(installer.size()) + "\""),
              std::string::npos)
        << snapshot.confirm;
    EXPECT_NE(snapshot.confirm.find("\"checksum\": \"" + Md5Of(installer) + "\""),
              std::string::npos);
    EXPECT_NE(snapshot.confirm.find("\"extension\": \"" + ScriptExtension() + "\""),
              std::string::npos);
    EXPECT_EQ(RecordedRuns(record), OneSilentRun);
    EXPECT_FALSE(fs::exists(abcFolder / SetupFile));
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".confirm")));

    ASSERT_TRUE(TickUntil(*flow, [&] { return !events.installs.empty(); }));
    EXPECT_FALSE(events.installs[0].success) << "the flow's 0.0 stays below any release";
    // The flow's clean-up ran before the finished job was read: the log
    // still tells what the job did.
    EXPECT_TRUE(log.Contains("Installation of ABC" + (abcFolder / SetupFile).string() +
                             " complete with status install complete"));
    EXPECT_TRUE(log.Contains("Install of product 'soft/ABC' completed"));
    EXPECT_FALSE(log.Contains("failed"));

    // The first event is the first set-up; every download step reported progress.
    ASSERT_FALSE(events.statuses.empty());
    EXPECT_EQ(events.statuses[0], ProductStatus::UpdateNeeded);
    ASSERT_FALSE(events.progress.empty());
    EXPECT_TRUE(events.progress.back().finished);
    EXPECT_EQ(events.progress.back().progress, 100.0);
    EXPECT_EQ(std::count_if(events.progress.begin(), events.progress.end(),
                            [](const DownloadProgressEvent& event) { return event.finished; }),
              1);

    const std::vector<RecordedRequest> resources = RequestsFor("/api/resources/");
    ASSERT_EQ(resources.size(), 2u) << "start-up, and the refresh after the install";
    EXPECT_EQ(resources[0].target, ResourcesPath);
    EXPECT_EQ(resources[0].Field(BuildSettings::AffinityField), "beta");
    const std::vector<RecordedRequest> fileRequests = RequestsFor("/files/" + SetupFile);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_FALSE(fileRequests[0].HasField("Range"));
    EXPECT_FALSE(fileRequests[0].HasField(BuildSettings::AffinityField))
        << "downloads send no request fields";

    EXPECT_TRUE(log.Contains(" Launch download for ABC (soft/ABC)"));
    EXPECT_TRUE(log.Contains(
        "State for product ABC (soft) switch from download in progress to installer available"));
    EXPECT_TRUE(log.Contains(
        "State for product ABC (soft) switch from installer start to install in progress"));
}

TEST_F(UpdateEngine, ZipReleaseIsUnpackedBesideTheArchive)
{
    Publish("tool-2.0.zip",
            ZipArchive({{"tool/readme.txt", "read me\n"}, {"tool/bin/run", "run"}}));
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(RunUntilQuit(*flow));
    EXPECT_TRUE(flow->RelaunchRequested());
    EXPECT_NE(snapshot.confirm.find("\"extension\": \".zip\""), std::string::npos);
    EXPECT_FALSE(fs::exists(abcFolder / "tool-2.0.zip")) << "the archive goes once it is unpacked";
    EXPECT_EQ(ReadFile((abcFolder / "tool/readme.txt").string()), "read me\n");
    EXPECT_EQ(ReadFile((abcFolder / "tool/bin/run").string()), "run");
}

// The server names the file, and a zip names its entries: neither may touch
// what the user keeps in the Downloads folder under the same names.
TEST_F(UpdateEngine, FilesNamedByTheServerStayInTheUpdatersOwnFolder)
{
    struct Case
    {
        const char* name;
        std::string file;
        std::string content;
    };
    const std::vector<Case> cases{
        {"installer", "report" + ScriptExtension(), InstallerScript(record, 0)},
        {"zip entries", "tool.zip",
         ZipArchive({{"report" + ScriptExtension(), "from the zip"}, {"notes.txt", "x"}})},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        WriteFile((downloads / ("report" + ScriptExtension())).string(), "the user's own report");
        WriteFile((downloads / "notes.txt").string(), "the user's notes");
        WriteFile((downloads / (c.file + ".confirm")).string(), "the user's file");
        Publish(c.file, c.content);
        auto flow = MakeFlow();
        ASSERT_TRUE(flow->Start()) << c.name;
        EXPECT_EQ(flow->FindProduct()->installer.installerPath, abcFolder / c.file) << c.name;
        ASSERT_TRUE(RunUntilQuit(*flow)) << c.name;
        EXPECT_TRUE(flow->RelaunchRequested()) << c.name;
        EXPECT_EQ(ReadFile((downloads / ("report" + ScriptExtension())).string()),
                  "the user's own report")
            << c.name;
        EXPECT_EQ(ReadFile((downloads / "notes.txt").string()), "the user's notes") << c.name;
        EXPECT_EQ(ReadFile((downloads / (c.file + ".confirm")).string()), "the user's file")
            << c.name;
        EXPECT_FALSE(snapshot.confirm.empty())
            << c.name << ": the confirm file beside the installer";
        EXPECT_EQ(fs::status(abcFolder).permissions(), OwnerOnlyFolderPermissions()) << c.name;
        EXPECT_EQ(fs::status(abcFolder.parent_path()).permissions(), OwnerOnlyFolderPermissions())
            << c.name;
    }
    EXPECT_EQ(ReadFile((abcFolder / ("report" + ScriptExtension())).string()), "from the zip");
}

TEST_F(UpdateEngine, DownloadCutByTheServerIsResumedWhereItStopped)
{
    const std::string installer = InstallerScript(record, 0, 200000);
    Publish(SetupFile, installer);
    // The first request is cut after 100000 bytes; later ones get the file.
    TestServer* files = &server;
    server.Serve("/files/" + SetupFile, [files, installer](Poco::Net::HTTPServerRequest& request,
                                                       Poco::Net::HTTPServerResponse& out) {
        files->ServeFile("/files/" + SetupFile, installer);
        out.setContentLength64(static_cast<int64_t>(installer.size()));
        std::ostream& body = out.send();
        body.write(installer.data(), 100000);
        body.flush();
        TestServer::DropConnection(request);
    });
    auto flow = MakeFlow();
    LogCapture log;
    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(RunUntilQuit(*flow));

    EXPECT_TRUE(flow->RelaunchRequested());
    EXPECT_TRUE(SwitchedInOrder(log, {ProductStatus::DownloadInterrupted,
                                      ProductStatus::InstallerAvailable,
                                      ProductStatus::InstallInProgress}));
    ASSERT_FALSE(events.progress.empty());
    EXPECT_TRUE(std::any_of(events.progress.begin(), events.progress.end(),
                            [](const DownloadProgressEvent& event) { return event.interrupted; }));
    const std::vector<RecordedRequest> fileRequests = RequestsFor("/files/" + SetupFile);
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[1].Field("Range"),
              "bytes=" + std::to_string(100000 - ResumeMargin) + "-");
    EXPECT_EQ(snapshot.installerContent, installer);
    EXPECT_EQ(RecordedRuns(record), OneSilentRun);
}

TEST_F(UpdateEngine, WrongChecksumEndsInDownloadErrorAndNothingRuns)
{
    Release release = Publish(SetupFile, InstallerScript(record, 0));
    release.checksum = Md5Of("another installer");
    Answer(release);
    auto flow = MakeFlow();
    LogCapture log;
    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(RunUntilQuit(*flow));

    EXPECT_EQ(flow->Outcome(), Updater::ExitCode::DownloadFailed);
    EXPECT_TRUE(view.Said("message Update failed."));
    EXPECT_EQ(Status(*flow), ProductStatus::DownloadError);
    EXPECT_EQ(log.Count("Bad checksum for "), 2u) << "fetched once more from byte 0";
    EXPECT_EQ(RequestsFor("/files/" + SetupFile).size(), 2u);
    EXPECT_TRUE(log.Contains("switch from download in progress to download error"));
    // Left in place, the wrong file would be resumed and fail on every later run.
    EXPECT_FALSE(fs::exists(abcFolder / SetupFile));
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".partial")));
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".confirm")));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(UpdateEngine, InstallerExitingWithOneEndsInError)
{
    Publish(SetupFile, InstallerScript(record, 1));
    auto flow = MakeFlow();
    LogCapture log;
    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(
        TickUntil(*flow, [&] { return view.Said("install failed") && !events.installs.empty(); }));

    EXPECT_FALSE(flow->QuitRequested()) << "the front end offers the interactive installer instead";
    EXPECT_FALSE(view.QuitAsked());
    EXPECT_FALSE(flow->RelaunchRequested());
    EXPECT_EQ(flow->Outcome(), Updater::ExitCode::InstallFailed);
    EXPECT_TRUE(Contains(events.statuses, ProductStatus::Error));
    EXPECT_FALSE(events.installs[0].success);
    EXPECT_EQ(RecordedRuns(record), OneSilentRun);
    EXPECT_TRUE(log.Contains("Installation of ABC" + (abcFolder / SetupFile).string() +
                             " complete with status error"));
    EXPECT_TRUE(log.Contains("Install of product 'soft/ABC' failed"));
    EXPECT_EQ(Status(*flow), ProductStatus::InstallerAvailable) << "refreshed after the job";
}

// The confirm file records no checksum, so the file is not this release's.
TEST_F(UpdateEngine, ACompleteInstallerOnDiskOfAnotherReleaseIsReplaced)
{
    fs::create_directories(abcFolder);
    WriteFile((abcFolder / SetupFile).string(), "old installer");
    WriteFile((abcFolder / (SetupFile + ".confirm")).string(),
              "{\"size\": \"13\", \"checksum\": \"\", \"extension\": \"" + ScriptExtension() +
                  "\"}");
    const std::string installer = InstallerScript(record, 0);
    Publish(SetupFile, installer);
    auto flow = MakeFlow();
    flow->Manager().ProcessProduct(WindowDefinition(Abc.sku));
    ASSERT_EQ(Status(*flow), ProductStatus::InstallerAvailable);
    ASSERT_FALSE(flow->Manager().HasConfirmedInstaller(Abc));

    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(RunUntilQuit(*flow));
    EXPECT_TRUE(flow->RelaunchRequested());
    EXPECT_EQ(snapshot.installerContent, installer);
    const std::vector<RecordedRequest> fileRequests = RequestsFor("/files/" + SetupFile);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_FALSE(fileRequests[0].HasField("Range"));
}

// An installer an earlier run confirmed, under the name the new release
// uses too: kept only when the answer names it by its checksum (and, with a
// size, by its size as well).
struct KeptInstallerCase
{
    const char* name;
    bool sameChecksum;  // false: the answer gives another one, or none
    bool withChecksum;
    int64_t sizeDelta;  // the answer's size minus the kept file's; unset: no size
    bool withSize;
    bool kept;
};

void PrintTo(const KeptInstallerCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptInstaller : public UpdateEngine, public testing::WithParamInterface<KeptInstallerCase>
{
};

TEST_P(KeptInstaller, IsUsedOnlyForTheReleaseItWasDownloadedFor)
{
    const KeptInstallerCase& c = GetParam();
    const std::string old = InstallerScript(record, 0) + "# release 1.0\n";
    KeepConfirmed(old);
    Release release = Publish(SetupFile, InstallerScript(record, 0) + "# release 2.0\n");
    release.version = "2.0";
    release.checksum = !c.withChecksum ? "" : c.sameChecksum ? Md5Of(old) : release.checksum;
    release.size = c.withSize ? static_cast<int64_t>(old.size()) + c.sizeDelta : 0;
    Answer(release);
    auto flow = MakeFlow();
    flow->Manager().ProcessProduct(WindowDefinition(Abc.sku));
    ASSERT_EQ(Status(*flow), ProductStatus::InstallerAvailable) << "the recorded size matches";

    EXPECT_EQ(flow->Manager().HasConfirmedInstaller(Abc), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptInstaller,
    testing::Values(KeptInstallerCase{"NoChecksumNoSize", false, false, 0, false, false},
                    KeptInstallerCase{"NoChecksumSameSize", false, false, 0, true, false},
                    KeptInstallerCase{"AnotherChecksum", false, true, 0, false, false},
                    KeptInstallerCase{"SameChecksumNoSize", true, true, 0, false, true},
                    KeptInstallerCase{"SameChecksumSameSize", true, true, 0, true, true},
                    KeptInstallerCase{"SameChecksumAnotherSize", true, true, 1, true, false}),
    [](const testing::TestParamInfo<KeptInstallerCase>& info) { return info.param.name; });

// The fault seen on the real updater: the 1.0 installer ran for a 2.0 answer
// without size and checksum, and 2.0 was never asked for.
TEST_F(UpdateEngine, AnInstallerOfAnEarlierReleaseIsNotRunForAnAnswerWithoutChecksum)
{
    const std::string old = InstallerScript(record, 3);
    KeepConfirmed(old);
    const std::string installer = InstallerScript(record, 0);
    Release release = Publish(SetupFile, installer);
    release.version = "2.0";
    release.checksum.clear();
    release.size = 0;
    Answer(release);
    auto flow = MakeFlow();

    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(RunUntilQuit(*flow));
    EXPECT_EQ(flow->Outcome(), Updater::ExitCode::Success);
    EXPECT_EQ(snapshot.installerContent, installer);
    const std::vector<RecordedRequest> fileRequests = RequestsFor("/files/" + SetupFile);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_FALSE(fileRequests[0].HasField("Range"));
}

TEST_F(UpdateEngine, LocalVersionEqualToTheLatestIsUpToDateAndNotDownloaded)
{
    Release release = Publish(SetupFile, InstallerScript(record, 0));
    release.version = "1.2.0.0";
    Answer(release);
    auto manager = MakeManager(ServerHost());
    ProductDefinition definition = WindowDefinition(Abc.sku);
    definition.localVersion = "1.2";
    manager->ProcessProduct(definition);
    EXPECT_EQ(manager->products.at(Abc).installer.status, ProductStatus::UpToDate);

    LogCapture log;
    EXPECT_FALSE(manager->LaunchDownload(Abc, NoDownloadFlags));
    EXPECT_TRUE(
        log.Contains(" Attempt to launch download for ABC (soft/ABC) but status is up-to-date"));
    EXPECT_TRUE(RequestsFor("/files/").empty());
    EXPECT_EQ(fs::exists(downloads), downloadsAtStart);
    EXPECT_FALSE(fs::exists(abcFolder.parent_path()));
}

TEST_F(UpdateEngine, UnreachableServerLeavesTheProductUnknown)
{
    std::string closed;
    {
        TestServer gone;
        closed = "127.0.0.1:" + std::to_string(gone.Port());
    }
    Updater::FlowSettings settings;
    settings.sku = Abc.sku;
    settings.server = closed;
    Updater::UpdateFlow flow(view, settings);
    LogCapture log;
    EXPECT_FALSE(flow.Start());
    EXPECT_EQ(flow.Outcome(), Updater::ExitCode::ServerUnreachable);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(log.Count(" Could not connect to resources server."), 1u);
    EXPECT_EQ(Status(flow), ProductStatus::Unknown);
    EXPECT_EQ(fs::exists(downloads), downloadsAtStart);
    EXPECT_FALSE(fs::exists(abcFolder.parent_path()));
}

TEST_F(UpdateEngine, PlatformLimitsExcludingThisSystemGiveUnsupportedPlatform)
{
    Release release = Publish(SetupFile, InstallerScript(record, 0));
    release.extra = ", \"platform_max_version\": \"6.1\"";
    Answer(release);

    Platform::OverrideSystemAnswers(Platform::SystemAnswers{Platform::OsVersion{10, 0, 0}, true});
    {
        auto flow = MakeFlow();
        EXPECT_FALSE(flow->Start());
        EXPECT_EQ(flow->Outcome(), Updater::ExitCode::PlatformUnsupported);
        EXPECT_EQ(Status(*flow), ProductStatus::UnsupportedPlatform);
        flow->Manager().UpdateStates();
        EXPECT_EQ(Status(*flow), ProductStatus::UnsupportedPlatform) << "the step leaves it";
    }
    EXPECT_TRUE(RequestsFor("/files/").empty());

    Platform::OverrideSystemAnswers(Platform::SystemAnswers{Platform::OsVersion{6, 1, 1}, true});
    auto flow = MakeFlow();
    EXPECT_TRUE(flow->Start());
}

TEST_F(UpdateEngine, UrlChangedDuringTheDownloadIsFollowedToTheNewInstaller)
{
    const std::string first = InstallerScript(record, 0, 1000);
    const std::string second = InstallerScript(record, 0, 2000);
    server.ServeFile("/files/setup-1" + ScriptExtension(), first);
    server.ServeFile("/files/setup-2" + ScriptExtension(), second);
    Release one{"ABC",
                "1.0",
                server.Url("/files/setup-1" + ScriptExtension()),
                static_cast<int64_t>(first.size()),
                Md5Of(first),
                ""};
    Release two{"ABC",
                "1.1",
                server.Url("/files/setup-2" + ScriptExtension()),
                static_cast<int64_t>(second.size()),
                Md5Of(second),
                ""};
    auto answers = std::make_shared<std::atomic<int>>(0);
    server.Serve(ResourcesPath, [answers, one, two](Poco::Net::HTTPServerRequest&,
                                                    Poco::Net::HTTPServerResponse& out) {
        const bool firstAnswer = (*answers)++ == 0;
        SendResponse(out, Response{200, ResourcesAnswer({firstAnswer ? one : two}),
                                                     {{"Content-Type", "application/json"}}});
    });
    auto flow = MakeFlow();
    LogCapture log;
    ASSERT_TRUE(flow->Start());

    // Re-examined while the download runs: the installer keeps its target.
    ASSERT_TRUE(flow->Manager().RefreshProduct(Abc));
    EXPECT_EQ(flow->FindProduct()->installer.url, one.permalink);
    EXPECT_EQ(flow->FindProduct()->description.url, two.permalink);

    // The finished download refreshes the product, which then needs the new
    // installer: the flow downloads and installs that one.
    ASSERT_TRUE(RunUntilQuit(*flow));
    EXPECT_TRUE(flow->RelaunchRequested());
    EXPECT_EQ(answers->load(), 4)
        << "start, the test's refresh, the finished download's, the install's";
    EXPECT_TRUE(
        SwitchedInOrder(log, {ProductStatus::UpdateNeeded, ProductStatus::InstallerAvailable,
                              ProductStatus::InstallInProgress}));
    EXPECT_EQ(snapshot.installerContent, second);
    EXPECT_EQ(RecordedRuns(record), OneSilentRun);
    EXPECT_EQ(RequestsFor("/files/setup-2" + ScriptExtension()).size(), 1u);
    // The first release's installer is nobody's any more, and stays.
    EXPECT_EQ(ReadFile((abcFolder / ("setup-1" + ScriptExtension())).string()), first);
    EXPECT_TRUE(fs::exists(abcFolder / ("setup-1" + ScriptExtension() + ".confirm")));
}

// The engine alone: without ProcessFinishedInstalls nothing refreshes the
// finished product.
TEST_F(UpdateEngine, InstallCompleteIsReportedOnEveryStepAndItsSwitchLoggedAtMostOnce)
{
    Publish(SetupFile, InstallerScript(record, 0));
    auto manager = MakeManager(ServerHost());
    LogCapture log;
    manager->ProcessProduct(WindowDefinition(Abc.sku));
    ASSERT_TRUE(manager->LaunchDownload(Abc, ForceDownload));
    const auto status = [&] { return manager->products.at(Abc).installer.status.load(); };
    ASSERT_TRUE(StepUntil(*manager, [&] { return status() == ProductStatus::InstallerAvailable; }));
    ASSERT_TRUE(manager->LaunchInstaller(Abc, true, "", ""));
    ASSERT_TRUE(StepUntil(*manager, [&] { return status() == ProductStatus::InstallComplete; },
                          false));
    const size_t before = events.CountStatus(ProductStatus::InstallComplete);
    for (int step = 0; step < 5; ++step)
        manager->UpdateStates();
    EXPECT_EQ(events.CountStatus(ProductStatus::InstallComplete), before + 5);
    EXPECT_LE(log.Count("to install complete"), 1u);
    EXPECT_EQ(log.Count("switch from install complete"), 0u);

    manager->ProcessFinishedInstalls();
    ASSERT_TRUE(StepUntil(*manager, [&] { return !events.installs.empty(); }));
    EXPECT_EQ(events.installs.size(), 1u);
}

TEST_F(UpdateEngine, ConfirmFileThatCannotBeWrittenLeavesTheDownloadPaused)
{
    // A folder in the confirm file's place that nobody can remove.
    fs::create_directories(abcFolder / (SetupFile + ".confirm") / "blocker");
    Publish(SetupFile, InstallerScript(record, 0, 70000));
    auto flow = MakeFlow();
    LogCapture log;
    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(RunUntilQuit(*flow));

    EXPECT_EQ(flow->Outcome(), Updater::ExitCode::DownloadFailed)
        << "retried five times, then given up";
    EXPECT_EQ(flow->RetryCount(), 6);
    EXPECT_FALSE(Contains(events.statuses, ProductStatus::InstallerAvailable));
    EXPECT_TRUE(log.Contains("switch from download in progress to download paused"));
    EXPECT_FALSE(std::any_of(events.progress.begin(), events.progress.end(),
                             [](const DownloadProgressEvent& event) { return event.finished; }));
    EXPECT_FALSE(fs::exists(record)) << "an unconfirmed installer never runs";
}

TEST_F(UpdateEngine, DestroyingTheFlowStopsARunningDownload)
{
    const std::string installer = InstallerScript(record, 0, 2000000);
    Publish(SetupFile, installer);
    server.ServeBody("/files/" + SetupFile, ScriptedBody().Trickle(
                                                installer, 8192, std::chrono::milliseconds(20)));
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->Start());
    ASSERT_TRUE(TickUntil(*flow, [&] {
        return !events.progress.empty() && events.progress.back().progress > 0.0;
    }));
    flow.reset();
    const int64_t kept = static_cast<int64_t>(fs::file_size(abcFolder / SetupFile));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<int64_t>(installer.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(abcFolder / SetupFile)), kept)
        << "nothing writes after the manager is gone";
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".confirm")));
}

struct BadSegment
{
    const char* name;
    std::string segment;
    std::string sentinel; // a file the old behaviour would have deleted
};

void PrintTo(const BadSegment& segment, std::ostream* out)
{
    *out << segment.name;
}

class DownloadUrlWithoutFileName : public UpdateEngine,
                                   public testing::WithParamInterface<BadSegment>
{
};

TEST_P(DownloadUrlWithoutFileName, IsRefusedBeforeAnythingIsCreatedOrDeleted)
{
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) +
                            "/files/" + GetParam().segment;
    Release release;
    release.permalink = url;
    release.size = 10;
    Answer(release);
    server.ServeFile("/files/" + GetParam().segment, "0123456789");
    const std::string hidden = "http://user:***@127.0.0.1:" + std::to_string(server.Port()) +
                               "/files/" + GetParam().segment;

    enum class Folder { Absent, Empty, WithSentinels };
    for (Folder folder : {Folder::Absent, Folder::Empty, Folder::WithSentinels})
    {
        fs::remove_all(downloads);
        fs::remove(downloads.string() + ".confirm");
        if (folder != Folder::Absent)
            fs::create_directories(downloads);
        const std::vector<std::string> sentinels = {downloads.string() + ".confirm",
                                                    (downloads / GetParam().sentinel).string()};
        if (folder == Folder::WithSentinels)
            for (const std::string& sentinel : sentinels)
                WriteFile(sentinel, "keep");

        auto manager = MakeManager(ServerHost());
        LogCapture log;
        manager->ProcessProduct(WindowDefinition(Abc.sku));
        EXPECT_FALSE(manager->LaunchDownload(Abc, ForceDownload));
        EXPECT_EQ(log.Count("No file name in download URL " + hidden), 1u);
        EXPECT_FALSE(log.Contains("No file name in download URL http://user:secret"));
        EXPECT_TRUE(manager->products.at(Abc).installer.installerPath.empty());
        EXPECT_EQ(fs::exists(downloads), folder != Folder::Absent);
        if (folder == Folder::WithSentinels)
        {
            for (const std::string& sentinel : sentinels)
                EXPECT_EQ(ReadFile(sentinel), "keep") << sentinel;
        }
        EXPECT_TRUE(RequestsFor("/files/").empty());
    }
}

// The flow takes its lock in the updater's own folder only for a product it
// can update.
TEST_P(DownloadUrlWithoutFileName, EndsTheFlowBeforeItMakesItsFolder)
{
    Release release;
    release.permalink = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) +
                        "/files/" + GetParam().segment;
    release.size = 10;
    Answer(release);
    auto flow = MakeFlow();
    LogCapture log;
    EXPECT_FALSE(flow->Start());
    EXPECT_EQ(flow->Outcome(), Updater::ExitCode::DownloadFailed);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(log.Contains("user:secret"));
    EXPECT_FALSE(fs::exists(abcFolder.parent_path()));
    EXPECT_TRUE(RequestsFor("/files/").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Segments, DownloadUrlWithoutFileName,
    testing::Values(BadSegment{"Empty", "", "..confirm"}, BadSegment{"Dot", ".", "..confirm"},
                    BadSegment{"DotDot", "..", "...confirm"},
                    BadSegment{"Nul", std::string("a\0b", 3), "a"},
                    // The updater's own names: the download would write into
                    // its lock, record or confirm file.
                    BadSegment{"TheLock", "ABC.lock", "ABC.lock"},
                    BadSegment{"APartialRecord", "setup.partial", "setup.partial"},
                    BadSegment{"AConfirmFile", "setup.confirm", "setup.confirm"},
                    BadSegment{"AConfirmFileInCapitals", "SETUP.CONFIRM", "SETUP.CONFIRM"},
                    BadSegment{"ALockWithATrailingDot", "ABC.lock.", "ABC.lock"},
                    BadSegment{"ARunFolder", ".run-1", ".run-1"}),
    [](const testing::TestParamInfo<BadSegment>& info) { return std::string(info.param.name); });
} // namespace
} // namespace Quorvel::Testing
