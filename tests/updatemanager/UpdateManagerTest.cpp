// The update manager without a resources server: lifecycle, paths, platform
// limits, and the status machine driven on products set up by hand.

#include "tests/updatemanager/support/EngineHarness.h"

#include "common/BuildSettings.h"

#include "updatemanager/src/InstallThread.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/Scripts.h"
#include "tests/updatemanager/support/ScannerFixture.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using namespace Quorvel::UpdateManager;
// The class, which has its namespace's name: the directive alone leaves the
// name ambiguous here.
using Quorvel::UpdateManager::UpdateManager;

namespace fs = boost::filesystem;

// Nothing listens on the discard port of the loopback address.
const char* const NoServer = "127.0.0.1:9";

// Tests use this one key to look a record up in the manager's products and to ask the scanner
// about it, so the scanner file and the window definition must both be made with the sku "ABC" to
// match it.
const ProductKey Abc{"ABC", SoftType};

// Its last segment is SetupFile, the same name under which the fixture below places its installer
// in abcFolder. A URL ending in another name would give another download path, and the placed file
// would not be found.
const std::string SetupUrl = "http://host/files/" + SetupFile;

// A scanner file with one product whose version is read from a JSON file
// (paths as JSON strings: a Windows path's '\' is an escape there).
std::string ScannerFile(const std::string& sku, const std::string& versionFile,
                        const std::string& uninstaller = "")
{
    // Each text value goes through JsonText, so quotes and backslashes in a path stay valid JSON.
    // Without an uninstaller the field is still written, as an empty string.
    return "{\"scanner\": [{\"sku\": " + JsonText(sku) + ", \"name\": " +
           JsonText("Product " + sku) + ", \"get_resources\": false, \"uninstaller\": " +
           JsonText(uninstaller) + ", \"rules\": [{\"json\": " + JsonText(versionFile) + "}]}]}";
}

// A path with the system's own separators, as a script's command takes it.
std::string SystemPathText(const std::string& path)
{
    // On Windows this turns '/' into '\', which the commands in a .cmd script need. On systems
    // whose separator is '/' the text stays the same.
    return fs::path(path).make_preferred().string();
}

// Files that a scanner document names lie in a folder that the installers'
// batch files write into (AsciiFolder).
class ScannerDocumentTest : public EngineTest
{
protected:
    std::string Named(const std::string& file) const { return (named.Path() / file).string(); }

    AsciiFolder named;
};

class UpdateManagerLifecycle : public ScannerDocumentTest
{
};

class OfflineProducts : public ScannerDocumentTest
{
protected:
    // Enters a product that asks no server, then gives it a latest release.
    ProductRecord& AddProduct(UpdateManager& manager, const std::string& latest,
                              const std::string& url, const std::string& localVersion = "0.0")
    {
        // The local version defaults to "0.0", so a latest version such as "1.0" makes the product
        // need an update.
        ProductDefinition definition = WindowDefinition(Abc.sku, false);
        definition.localVersion = localVersion;
        manager.ProcessProduct(definition);
        // This refers to the manager's own record, not a copy, so whatever a test later writes
        // through it is what the next step sees.
        ProductRecord& record = manager.products.at(Abc);
        record.description.latestVersion = latest;
        record.description.url = url;
        // Writing the description alone changes nothing in the installer. The refresh carries the
        // URL over, looks for the file on disk and sets the status, so files a test wants found
        // must be placed before AddProduct is called.
        EXPECT_TRUE(manager.RefreshProduct(Abc));
        return record;
    }

    // An installer with the confirm file of a finished download.
    void PlaceCompleteInstaller(const Script& script = Script())
    {
        // The manager creates no folder when it is constructed, so the product's folder has to be
        // made here first.
        fs::create_directories(abcFolder);
        script.WriteTo((abcFolder / SetupFile).string());
        ConfirmPlacedInstaller();
    }
    // The confirm file of the installer in place.
    void ConfirmPlacedInstaller()
    {
        // The installer must be written first, because its real size goes into the confirm file
        // and file_size throws on a missing file. A script changed afterwards would no longer
        // match the recorded size.
        WriteFile((abcFolder / (SetupFile + ".confirm")).string(),
                  "{\"size\": \"" + std::to_string(fs::file_size(abcFolder / SetupFile)) +
                      "\", \"checksum\": \"\", \"extension\": \"" + ScriptExtension() + "\"}");
    }

    // Runs the status machine in place of a timer until the condition holds or 15 seconds have
    // passed. A timeout is a non-fatal failure and the test goes on, which is why callers check
    // the number of events with ASSERT_EQ before they index into them.
    void StepUntil(UpdateManager& manager, const std::function<bool()>& condition)
    {
        // Each check steps the manager, at the pace of its timer.
        EXPECT_TRUE(WaitUntil(
            [&] {
                // The states are stepped first, which queues jobs that are due, then finished jobs
                // are collected, and only then is the condition tested. The condition therefore
                // sees the results of the same round.
                manager.UpdateStates();
                manager.ProcessFinishedInstalls();
                return condition();
            },
            std::chrono::seconds(15), std::chrono::milliseconds(20)));
    }
};

TEST_F(UpdateManagerLifecycle, ConstructionTakesServerPlatformWordAndDownloadsFolder)
{
    LogCapture log;
    {
        auto manager = MakeManager("updates.example.test:8080");
        EXPECT_EQ(manager->server, "updates.example.test:8080");
        EXPECT_EQ(manager->platform, BuildSettings::PlatformWord);
        EXPECT_EQ(manager->downloadFolder, downloads.string());
        EXPECT_TRUE(manager->requestFields.empty());
        EXPECT_TRUE(manager->products.empty());
        EXPECT_FALSE(manager->scanner.IsLoaded());
        EXPECT_EQ(fs::exists(downloads), downloadsAtStart) << "construction creates no folder";
        EXPECT_FALSE(fs::exists(abcFolder.parent_path()));
    }
    EXPECT_EQ(log.Count(" Initialize UpdateManager"), 1u);
    EXPECT_EQ(log.Count(" Terminate UpdateManager"), 1u);
    EXPECT_FALSE(log.Contains("scanner definition")) << "an empty path reads no file";
}

TEST_F(UpdateManagerLifecycle, MissingDefinitionFileFallsBackToItsBackup)
{
    const std::string path = home / "scanner.json";
    // Only the backup is written. Its name is the definition path with "_backup" appended after
    // the extension, so here "scanner.json_backup".
    WriteFile(path + "_backup", ScannerFile("ABC", Named("version.json")));
    UpdateManager manager(path, NoServer);
    EXPECT_TRUE(manager.scanner.IsLoaded());
    EXPECT_TRUE(manager.scanner.HasProduct(Abc));
}

TEST_F(UpdateManagerLifecycle, LoadedDefinitionFileLeavesTheBackupUnread)
{
    const std::string path = home / "scanner.json";
    WriteFile(path, ScannerFile("ABC", Named("version.json")));
    // The backup names a different product, so reading it by mistake, instead of the main file or
    // in addition to it, would show up as a known XYZ.
    WriteFile(path + "_backup", ScannerFile("XYZ", Named("version.json")));
    UpdateManager manager(path, NoServer);
    EXPECT_TRUE(manager.scanner.HasProduct(Abc));
    EXPECT_FALSE(manager.scanner.HasProduct(ProductKey{"XYZ", SoftType}));
}

TEST_F(UpdateManagerLifecycle, UnknownMacroIsContainedAndTheBackupTried)
{
    const std::string path = home / "scanner.json";
    // The text is valid JSON but refers to a macro that is not defined, so the load fails while
    // the document is interpreted, not while it is parsed. The constructor must log this and still
    // give a usable manager.
    WriteFile(path, "{\"scanner\": [{\"macro\": \"missing\", \"sku\": \"Q\", \"name\": \"Q\"}]}");
    LogCapture log;
    {
        // No backup exists yet, so both attempts fail and the scanner stays unloaded. The scope
        // ends this manager before the second one is made.
        UpdateManager withoutBackup(path, NoServer);
        EXPECT_FALSE(withoutBackup.scanner.IsLoaded());
    }
    EXPECT_TRUE(log.Contains("Could not load scanner definition file " + path + ": "));
    EXPECT_TRUE(log.Contains("Unknown macro missing"));

    // The broken main file is still in place, so the product found next can only come from the
    // backup.
    WriteFile(path + "_backup", ScannerFile("ABC", Named("version.json")));
    UpdateManager withBackup(path, NoServer);
    EXPECT_TRUE(withBackup.scanner.IsLoaded());
    EXPECT_TRUE(withBackup.scanner.HasProduct(Abc));
}

TEST_F(UpdateManagerLifecycle, DestructionDeletesTheInstallThreadButNeverCreatesIt)
{
    // Removes an instance that an earlier test in the same process may have left. Otherwise the
    // first check below could fail for a reason that has nothing to do with this manager.
    InstallThread::DestroyInstance();
    {
        UpdateManager manager("", NoServer);
    }
    EXPECT_FALSE(InstallThread::HasInstance());

    {
        UpdateManager manager("", NoServer);
        // Asking for finished jobs goes through the shared instance and so creates it on first
        // use. The destructor of this manager must then delete it, while the manager above, which
        // never asked, must not bring one to life only to delete it.
        manager.ProcessFinishedInstalls();
        EXPECT_TRUE(InstallThread::HasInstance());
    }
    EXPECT_FALSE(InstallThread::HasInstance());
}

TEST_F(UpdateManagerLifecycle, RefreshTakesTheScannersDefinitionWithTheFoundVersion)
{
    const std::string path = home / "scanner.json";
    WriteFile(path, ScannerFile("ABC", Named("version.json")));
    WriteFile(Named("version.json"), "{\"version\": \"2.5.1\"}");
    UpdateManager manager(path, NoServer);

    // A product the scanner does not know gives false and leaves no empty record behind.
    EXPECT_FALSE(manager.RefreshProduct(ProductKey{"XYZ", SoftType}));
    EXPECT_TRUE(manager.products.empty());

    // No ProcessProduct call comes before this: the refresh itself enters the product from the
    // scanner's definition. The version comes from the JSON file the rule names, so "2.5.1" in
    // version.json becomes the local version.
    ASSERT_TRUE(manager.RefreshProduct(Abc));
    ASSERT_EQ(manager.products.count(Abc), 1u);
    EXPECT_EQ(manager.products.at(Abc).description.localVersion, "2.5.1");
    EXPECT_EQ(manager.products.at(Abc).description.name, "Product ABC");
    EXPECT_TRUE(manager.products.at(Abc).installer.initialized);
}

struct PathCase
{
    std::string url;
    std::string expected; // relative to the SKU's folder; empty: no file
};

// Needs no scanner and no files, since a download path is worked out from the sku and the URL text
// alone.
class DownloadPaths : public EngineTest, public testing::WithParamInterface<PathCase>
{
};

TEST_P(DownloadPaths, LastUrlSegmentNamesTheFileInTheSkusOwnFolder)
{
    UpdateManager manager("", NoServer);
    const fs::path path = manager.DownloadPathFor("ABC", GetParam().url);
    // The empty cases need their own branch: abcFolder joined with an empty name is still a
    // non-empty path, so one comparison could not express "no path".
    if (GetParam().expected.empty())
        EXPECT_TRUE(path.empty()) << path;
    else
        EXPECT_EQ(path, abcFolder / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, DownloadPaths,
    testing::Values(PathCase{"http://host/files/setup.exe", "setup.exe"},
                    PathCase{"https://host/a/b/c/tool-1.2.zip", "tool-1.2.zip"},
                    // A query or fragment is no part of the name (it holds tokens).
                    PathCase{"http://host/dl/setup.exe?channel=beta", "setup.exe"},
                    PathCase{"http://host/dl/setup.sh?token=a/b#c", "setup.sh"},
                    PathCase{"http://host/dl/setup.sh#part/x", "setup.sh"},
                    PathCase{"http://host/dl/?file=setup.exe", ""},
                    // A control character would break every line that shows the name.
                    PathCase{"http://host/dl/a\r\n[LOG] b.exe", ""},
                    PathCase{"http://host/dl/a\x1b[2Jb.exe", ""}, PathCase{"http://host/dl/a\x7f", ""},
                    PathCase{"setup.exe", "setup.exe"},
                    // Windows drops a trailing dot, and reads a backslash as a separator.
                    PathCase{"http://host/files/...", ""},
                    PathCase{"http://host/files/x\\..\\..\\victim.txt", ""},
                    PathCase{"http://host/files/", ""}, PathCase{"http://host/files/.", ""},
                    PathCase{"http://host/files/..", ""},
                    PathCase{std::string("http://host/files/a\0b", 21), ""}, PathCase{"", ""}));

TEST_F(UpdateManagerLifecycle, EmptyDownloadFolderStoresRelativeToTheWorkingFolder)
{
    UpdateManager manager("", NoServer);
    // With no download folder the path has no root, so it depends on the process's working folder
    // at the time the file is used.
    manager.downloadFolder.clear();
    EXPECT_EQ(manager.DownloadPathFor("ABC", "http://host/files/setup.exe"),
              fs::path("Quorvel Updater/ABC/setup.exe"));
}

TEST_F(UpdateManagerLifecycle, SkuThatCannotNameOneFolderGivesNoDownloadPath)
{
    UpdateManager manager("", NoServer);
    // Each of these would name no folder, the parent or the current folder, or more than one
    // level. The backslash is refused on systems where it is a legal character too, so the rule is
    // the same on each platform.
    for (const std::string sku : {"", ".", "..", "a/b", "a\\b", "../ABC"})
        EXPECT_TRUE(manager.DownloadPathFor(sku, "http://host/files/setup.exe").empty()) << sku;
    // Dots, dashes, underscores and plus signs inside a sku are fine, and the folder carries the
    // sku unchanged.
    EXPECT_EQ(manager.DownloadPathFor("A.B-c_1+", "http://host/files/setup.exe"),
              downloads / "Quorvel Updater" / "A.B-c_1+" / "setup.exe");
}

struct PlatformCase
{
    const char* name;
    bool only64Bit;
    std::string minimum;
    std::string maximum;
    Platform::OsVersion system;
    bool system64Bit;
    bool supported;
};

class PlatformLimits : public EngineTest, public testing::WithParamInterface<PlatformCase>
{
};

TEST_P(PlatformLimits, AreComparedWithTheRunningSystem)
{
    const PlatformCase& limits = GetParam();
    Platform::OverrideSystemAnswers(Platform::SystemAnswers{limits.system, limits.system64Bit});
    UpdateManager manager("", NoServer);
    ProductDescription description;
    description.only64Bit = limits.only64Bit;
    description.platformMinVersion = limits.minimum;
    description.platformMaxVersion = limits.maximum;
    EXPECT_EQ(manager.IsPlatformSupported(description), limits.supported) << limits.name;
}

const Platform::OsVersion Windows7Sp1{6, 1, 1};
const Platform::OsVersion Windows10{10, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformLimits,
    testing::Values(
        PlatformCase{"no limits", false, "", "", Windows10, false, true},
        PlatformCase{"64-bit only on 64 bit", true, "", "", Windows10, true, true},
        PlatformCase{"64-bit only on 32 bit", true, "", "", Windows10, false, false},
        PlatformCase{"minimum below", false, "6.1", "", Windows10, false, true},
        PlatformCase{"minimum equal", false, "6.1.1", "", Windows7Sp1, false, true},
        PlatformCase{"minimum service pack above", false, "6.1.2", "", Windows7Sp1, false, false},
        PlatformCase{"minimum major only", false, "6", "", Platform::OsVersion{6, 0, 0}, false,
                     true},
        PlatformCase{"minimum above", false, "6.2", "", Windows7Sp1, false, false},
        PlatformCase{"maximum 6.1 on Windows 10", false, "", "6.1", Windows10, false, false},
        PlatformCase{"maximum 6.1 on Windows 7 SP1", false, "", "6.1", Windows7Sp1, false, true},
        PlatformCase{"maximum service pack 0 on SP1", false, "", "6.1.0", Windows7Sp1, false, false},
        PlatformCase{"maximum service pack 1 on SP1", false, "", "6.1.1", Windows7Sp1, false, true},
        PlatformCase{"maximum major admits every minor", false, "", "6",
                     Platform::OsVersion{6, 9, 4}, false, true},
        PlatformCase{"maximum major on the next one", false, "", "6", Platform::OsVersion{7, 0, 0},
                     false, false},
        PlatformCase{"inside both limits", false, "6.0", "10.0", Windows7Sp1, false, true},
        PlatformCase{"64-bit check fails before the versions", true, "6.0", "", Windows10, false,
                     false},
        PlatformCase{"minimum part without digit", false, "6.x", "", Windows10, false, false},
        PlatformCase{"minimum empty first part", false, ".6", "", Windows10, false, false},
        PlatformCase{"minimum word", false, "abc", "", Windows10, false, false},
        PlatformCase{"maximum part without digit", false, "", "10.0.-1", Windows10, false, false},
        PlatformCase{"trailing letters after digits are ignored", false, "6.1a", "", Windows10,
                     false, true},
        PlatformCase{"part too large for the conversion", false, "99999999999.1", "", Windows10,
                     false, false},
        PlatformCase{"part cut to 16 bits", false, "65542.0", "", Windows10, false, true}),
    [](const testing::TestParamInfo<PlatformCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

TEST_F(OfflineProducts, OperationsOnAnUnknownProductFailWithTheirLine)
{
    UpdateManager manager("", NoServer);
    const ProductKey missing{"NOPE", SoftType};
    struct Operation
    {
        std::function<bool()> call;
        std::string line;
    };
    // Stopping and cancelling expect the same text, so a failed cancel cannot be told from a
    // failed stop by its log line.
    const std::vector<Operation> operations = {
        {[&] { return manager.LaunchDownload(missing, NoDownloadFlags); },
         "Could not find product info for NOPE while launching download"},
        {[&] { return manager.StopDownload(missing); },
         "Could not find product info for NOPE while stopping download"},
        {[&] { return manager.CancelDownload(missing); },
         "Could not find product info for NOPE while stopping download"},
        {[&] { return manager.LaunchInstaller(missing, true, "", ""); },
         "Could not find product info for NOPE while launching install"},
    };
    for (const Operation& operation : operations)
    {
        // A fresh capture for each operation keeps the count at one, although two of the
        // operations log the same line.
        LogCapture log;
        EXPECT_FALSE(operation.call()) << operation.line;
        EXPECT_EQ(log.Count(operation.line), 1u) << operation.line;
    }
    // Looking up a missing key must not insert it, as operator[] on a map would.
    EXPECT_TRUE(manager.products.empty());
}

TEST_F(OfflineProducts, FirstSetUpRaisesProductChangedThenTheListChange)
{
    // MakeManager also connects the fixture's event recorder. Tests that construct an
    // UpdateManager directly record no events unless they call events.Listen themselves.
    auto manager = MakeManager(NoServer);
    manager->ProcessProduct(WindowDefinition("ABC", false));
    ASSERT_EQ(events.changes.size(), 1u);
    EXPECT_EQ(events.changes[0].sku, "ABC");
    EXPECT_EQ(events.statuses[0], ProductStatus::Unknown) << "no latest version yet";
    EXPECT_EQ(events.listChanges, 1);

    // Entering the same product again announces the list once more but not the product, since its
    // record already exists.
    manager->ProcessProduct(WindowDefinition("ABC", false));
    EXPECT_EQ(events.changes.size(), 1u) << "only the first set-up raises it";
    EXPECT_EQ(events.listChanges, 2);
}

TEST_F(OfflineProducts, LocalVersionEqualToTheLatestIsUpToDate)
{
    UpdateManager manager("", NoServer);
    ProductRecord& record = AddProduct(manager, "1.2.0.0", SetupUrl, "1.2");
    EXPECT_EQ(record.installer.status, ProductStatus::UpToDate);
}

TEST_F(OfflineProducts, PlatformLimitsTurnANeededUpdateIntoUnsupported)
{
    Platform::OverrideSystemAnswers(Platform::SystemAnswers{Platform::OsVersion{10, 0, 0}, false});
    UpdateManager manager("", NoServer);
    ProductDefinition definition = WindowDefinition("ABC", false);
    manager.ProcessProduct(definition);
    ProductRecord& record = manager.products.at(Abc);
    record.description.latestVersion = "2.0";
    record.description.url = SetupUrl;
    record.description.platformMaxVersion = "6.1";
    manager.RefreshProduct(Abc);
    EXPECT_EQ(record.installer.status, ProductStatus::UnsupportedPlatform);

    record.description.platformMaxVersion.clear();
    manager.RefreshProduct(Abc);
    EXPECT_EQ(record.installer.status, ProductStatus::UpdateNeeded);

    // An up-to-date product is never called unsupported.
    record.description.platformMaxVersion = "6.1";
    record.description.localVersion = "2.0";
    manager.RefreshProduct(Abc);
    EXPECT_EQ(record.installer.status, ProductStatus::UpToDate);
}

TEST_F(OfflineProducts, LaunchInstallerNeedsAnAvailableInstaller)
{
    UpdateManager manager("", NoServer);
    // No installer was placed, so the refresh ends at UpdateNeeded, from which a launch is refused
    // and the status is left as it was.
    ProductRecord& record = AddProduct(manager, "1.0", SetupUrl);
    ASSERT_EQ(record.installer.status, ProductStatus::UpdateNeeded);
    LogCapture log;
    EXPECT_FALSE(manager.LaunchInstaller(Abc, true, "", ""));
    EXPECT_TRUE(log.Contains("Attempt to launch installer for ABC (ABC) but installer is not available."));
    EXPECT_EQ(record.installer.status, ProductStatus::UpdateNeeded);
}

TEST_F(OfflineProducts, LaunchInstallerStoresItsSettingsForTheNextStep)
{
    PlaceCompleteInstaller();
    UpdateManager manager("", NoServer);
    ProductRecord& record = AddProduct(manager, "1.0", SetupUrl);
    ASSERT_EQ(record.installer.status, ProductStatus::InstallerAvailable);
    // Set after the refresh so that the first launch, given no folder of its own, has to fall back
    // to the description. The second launch passes "/given", which takes precedence.
    record.description.extractFolder = "/from/definition";

    LogCapture log;
    EXPECT_TRUE(manager.LaunchInstaller(Abc, true, "/DIR=x /LOG", ""));
    EXPECT_TRUE(log.Contains("Launch download for ABC (ABC)"));
    // The launch only stores its settings and marks the start. No job is queued until UpdateStates
    // sees this status.
    EXPECT_EQ(record.installer.status, ProductStatus::InstallerStart);
    EXPECT_TRUE(record.installer.silent);
    EXPECT_EQ(record.installer.arguments, "/DIR=x /LOG");
    EXPECT_EQ(record.installer.extractFolder, "/from/definition");

    // Put back by hand, because a launch is accepted only from InstallerAvailable and the first
    // one has moved the status on.
    record.installer.status = ProductStatus::InstallerAvailable;
    EXPECT_TRUE(manager.LaunchInstaller(Abc, false, "", "/given"));
    EXPECT_FALSE(record.installer.silent);
    EXPECT_EQ(record.installer.arguments, "");
    EXPECT_EQ(record.installer.extractFolder, "/given");
}

TEST_F(OfflineProducts, LaunchDownloadRefusesAnAvailableInstallerWithoutForce)
{
    PlaceCompleteInstaller();
    UpdateManager manager("", NoServer);
    ProductRecord& record = AddProduct(manager, "1.0", SetupUrl);
    LogCapture log;
    EXPECT_FALSE(manager.LaunchDownload(Abc, NoDownloadFlags));
    EXPECT_TRUE(log.Contains(" Attempt to launch download for ABC (soft/ABC) but status is installer available"));
    EXPECT_EQ(record.installer.status, ProductStatus::InstallerAvailable);
    // The refused launch must leave the files alone. Losing the confirm file would turn a finished
    // download into one that has to be fetched again.
    EXPECT_TRUE(fs::exists(abcFolder / (SetupFile + ".confirm")));
}

TEST_F(OfflineProducts, StopDownloadTurnsAnInterruptedDownloadIntoAPausedOne)
{
    UpdateManager manager("", NoServer);
    ProductRecord& record = AddProduct(manager, "1.0", SetupUrl);
    // Set by hand, since an interrupted download cannot arise here without a server.
    record.installer.status = ProductStatus::DownloadInterrupted;
    LogCapture log;
    EXPECT_TRUE(manager.StopDownload(Abc));
    EXPECT_TRUE(log.Contains("Stop download for ABC (ABC)"));
    EXPECT_EQ(record.installer.status, ProductStatus::DownloadPaused);
}

TEST_F(OfflineProducts, CancelDownloadDeletesTheInstallerItsConfirmFileAndItsSideFile)
{
    PlaceCompleteInstaller();
    // A finished download normally has no use for this file. It is added so that one cancel has to
    // remove the installer, the confirm file and the side file together.
    WriteFile((abcFolder / (SetupFile + ".partial")).string(), "{}");
    UpdateManager manager("", NoServer);
    ProductRecord& record = AddProduct(manager, "1.0", SetupUrl);
    ASSERT_EQ(record.installer.status, ProductStatus::InstallerAvailable);
    EXPECT_TRUE(manager.CancelDownload(Abc));
    EXPECT_FALSE(fs::exists(abcFolder / SetupFile));
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".confirm")));
    EXPECT_FALSE(fs::exists(abcFolder / (SetupFile + ".partial")));
    // With the file gone the product falls back to needing its update, so a new download can be
    // started.
    EXPECT_EQ(record.installer.status, ProductStatus::UpdateNeeded);
    EXPECT_TRUE(manager.CancelDownload(Abc)) << "missing files are no error";
}

TEST_F(OfflineProducts, CancelDownloadReportsAnInstallerPathItCannotDelete)
{
    // A folder with content stands where the installer file should be. Removing a single path
    // fails on a folder that is not empty, so the cancel must return false and leave the content
    // untouched.
    fs::create_directories(abcFolder / SetupFile / "inside");
    UpdateManager manager("", NoServer);
    AddProduct(manager, "1.0", SetupUrl);
    EXPECT_FALSE(manager.CancelDownload(Abc));
    EXPECT_TRUE(fs::exists(abcFolder / SetupFile / "inside"));
}

TEST_F(OfflineProducts, InstallCompleteRaisesItsEventOnEveryStepWithoutANewSwitch)
{
    auto manager = MakeManager(NoServer);
    ProductRecord& record = AddProduct(*manager, "1.0", SetupUrl);
    record.installer.status = ProductStatus::InstallComplete;
    // Drops the events that AddProduct raised, so the counts below belong to the three steps
    // alone.
    events.Clear();
    LogCapture log;
    for (int step = 0; step < 3; ++step)
        manager->UpdateStates();
    EXPECT_EQ(events.CountStatus(ProductStatus::InstallComplete), 3u);
    EXPECT_EQ(events.changes.size(), 3u);
    // This is the beginning of the line that is logged when a status changes. The event repeats on
    // each step, but the status does not change, so the line must be absent.
    EXPECT_FALSE(log.Contains("State for product ABC"));
}

TEST_F(OfflineProducts, StatusesOutsideTheMachineAreLeftAloneSilently)
{
    auto manager = MakeManager(NoServer);
    ProductRecord& record = AddProduct(*manager, "1.0", SetupUrl);
    for (ProductStatus status : {ProductStatus::UnsupportedPlatform,
                                 ProductStatus::WaitingForOtherDownloads, ProductStatus::Error,
                                 static_cast<ProductStatus>(42)})
    {
        // The value 42 matches no named status, so the step must also pass over values it does not
        // know.
        record.installer.status = status;
        events.Clear();
        manager->UpdateStates();
        EXPECT_EQ(record.installer.status, status);
        EXPECT_TRUE(events.changes.empty());
    }
}

TEST_F(OfflineProducts, QueuedInstallIsReportedAndRefreshedWhenItFinishes)
{
    // The script writes down the arguments of each run, which lets the test check the real command
    // line and not only the stored settings.
    PlaceCompleteInstaller(Script().Record(home / "arguments"));
    auto manager = MakeManager(NoServer);
    ProductRecord& record = AddProduct(*manager, "1.0", SetupUrl);
    ASSERT_TRUE(manager->LaunchInstaller(Abc, true, "--flag", ""));
    events.Clear();
    LogCapture log;

    // One step both moves the status on and queues the job. The single event reports the new
    // status, and the installer itself runs on the worker thread.
    manager->UpdateStates();
    EXPECT_TRUE(log.Contains("State for product ABC (soft) switch from installer start to install in progress"));
    ASSERT_EQ(events.statuses.size(), 1u);
    EXPECT_EQ(events.statuses[0], ProductStatus::InstallInProgress);

    StepUntil(*manager, [&] { return !events.installs.empty(); });
    ASSERT_EQ(events.installs.size(), 1u);
    // Success is judged by the product's version, not by the script having run. Nothing here
    // raises 0.0 to 1.0, so the run completes and still counts as failed.
    EXPECT_FALSE(events.installs[0].success) << "0.0 stays below the latest version";
    EXPECT_FALSE(events.installs[0].uninstall);
    // A silent launch puts its own switch in front of the caller's arguments.
    EXPECT_EQ(RecordedRuns(home / "arguments"), std::vector<std::string>{"/VERYSILENT --flag"});
    EXPECT_TRUE(log.Contains("Installation of ABC" + (abcFolder / SetupFile).string() +
                             " complete with status install complete"));
    EXPECT_TRUE(log.Contains("Install of product 'soft/ABC' completed; the product's version does not show it"));
    EXPECT_EQ(record.installer.status, ProductStatus::InstallerAvailable) << "refreshed";
}

// What the window's "Launch Installer" button does, clicked again while the
// first interactive installer still runs.
TEST_F(OfflineProducts, SecondLaunchWhileTheInstallJobRunsIsRefusedAndChangesNothing)
{
    // Two files keep the test and the script in step: "runs" appears once the script has started,
    // and the script ends only when "go" exists. The 20-second limit lets it end even if the test
    // stops early.
    const std::string go = home / "go";
    const std::string runs = home / "runs";
    PlaceCompleteInstaller(Script().Record(runs).WaitFor(go, std::chrono::seconds(20)));
    auto manager = MakeManager(NoServer);
    ProductRecord& record = AddProduct(*manager, "1.0", SetupUrl);
    ASSERT_TRUE(manager->LaunchInstaller(Abc, false, "", ""));
    // The status alone would only show that the job was queued. The recorded run proves that the
    // installer is really running.
    StepUntil(*manager, [&] { return fs::exists(runs); });
    ASSERT_EQ(record.installer.status, ProductStatus::InstallInProgress);

    // The installer file is on disk, yet the refresh must not set the status back to
    // InstallerAvailable, as that would let a second launch through.
    EXPECT_TRUE(manager->RefreshProduct(Abc));
    EXPECT_EQ(record.installer.status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(manager->LaunchInstaller(Abc, false, "", ""));
    EXPECT_FALSE(manager->CancelDownload(Abc));
    // Even the force flag does not override a running job, whose file would otherwise be replaced
    // while in use.
    EXPECT_FALSE(manager->LaunchDownload(Abc, ForceDownload));
    manager->UpdateStates();
    EXPECT_EQ(record.installer.status, ProductStatus::InstallInProgress);

    WriteFile(go, "");
    StepUntil(*manager, [&] { return !events.installs.empty(); });
    // Twenty rounds of 50 ms give about one more second, in which a second job queued by mistake
    // would run and be counted.
    for (int step = 0; step < 20; ++step)
    {
        manager->UpdateStates();
        manager->ProcessFinishedInstalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(events.installs.size(), 1u);
    // The launch was not silent and had no arguments, so the one recorded run is an empty line.
    EXPECT_EQ(RecordedRuns(runs), std::vector<std::string>{""}) << "one run, no arguments";
    EXPECT_TRUE(fs::exists(abcFolder / SetupFile)) << "the installer is back after its run";
}

TEST_F(OfflineProducts, InstallThatFindsTheJobQueueFullEndsInErrorAndIsLogged)
{
    // The worker is held by a job that waits for a file; stand-in jobs that
    // do nothing fill the queue behind it. They outlive the manager, which
    // joins the worker.
    const std::string go = home / "go";
    Installer holder;
    const std::string hold = home / ("hold" + ScriptExtension());
    Script().WaitFor(go, std::chrono::seconds(20)).WriteTo(hold);
    holder.installerPath = hold;
    // The worker runs a job's file according to its status, so without this the holder would come
    // back at once and not block the thread.
    holder.status = ProductStatus::InstallInProgress;
    std::vector<std::unique_ptr<Installer>> standIns;

    PlaceCompleteInstaller();
    auto manager = MakeManager(NoServer);
    ProductRecord& record = AddProduct(*manager, "1.0", SetupUrl);
    ASSERT_TRUE(InstallThread::Instance()->Enqueue(&holder));
    // Once the holder is running it has left the queue, so no place can come free while the loop
    // below fills it.
    ASSERT_TRUE(WaitUntil([&] { return holder.running.load(); }, std::chrono::seconds(10)));
    // Ends at the first refusal, which shows that the queue is full. The 64 is only an upper bound
    // for the attempts.
    for (int i = 0; i < 64; ++i)
    {
        // The queue keeps plain pointers. Each job is allocated on its own so that its address
        // stays the same when the vector grows.
        standIns.push_back(std::make_unique<Installer>());
        if (!InstallThread::Instance()->Enqueue(standIns.back().get()))
            break;
    }

    ASSERT_TRUE(manager->LaunchInstaller(Abc, true, "", ""));
    LogCapture log;
    manager->UpdateStates();
    // The launch itself was accepted. The failure shows only in the step that tries to queue the
    // job, and it must not leave the product stuck at InstallerStart.
    EXPECT_EQ(record.installer.status, ProductStatus::Error);
    EXPECT_TRUE(log.Contains("Could not queue the install job of ABC"));
    // Releases the worker, so the manager's destructor does not have to wait for the holder's time
    // limit when it joins the thread.
    WriteFile(go, "");
}

TEST_F(OfflineProducts, InstallSucceedsWhenTheScannerFindsTheNewVersion)
{
    const std::string versionFile = Named("version.json");
    WriteFile(versionFile, "{\"version\": \"1.0\"}");
    WriteFile(home / "scanner.json", ScannerFile("ABC", versionFile));
    fs::create_directories(abcFolder);
    // The installer's only effect is to rewrite the version file from 1.0 to 2.0. The first text
    // is the shell version of the script, the second the Windows one.
    WriteSystemScript((abcFolder / SetupFile).string(),
                      "printf '{\"version\": \"2.0\"}' > \"" + versionFile + "\"\n",
                      "@echo off\n>\"" + SystemPathText(versionFile) + "\" echo {\"version\": \"2.0\"}");
    ConfirmPlacedInstaller();
    UpdateManager manager(home / "scanner.json", NoServer);
    events.Listen(manager);
    // This first refresh enters the product from the scanner file. The latest version and URL can
    // be set only once the record exists, so a second refresh is needed to work out the status.
    ASSERT_TRUE(manager.RefreshProduct(Abc));
    ProductRecord& record = manager.products.at(Abc);
    record.description.latestVersion = "2.0";
    record.description.url = SetupUrl;
    manager.RefreshProduct(Abc);
    ASSERT_EQ(record.installer.status, ProductStatus::InstallerAvailable);
    ASSERT_TRUE(manager.LaunchInstaller(Abc, true, "", ""));

    LogCapture log;
    StepUntil(manager, [&] { return !events.installs.empty(); });
    ASSERT_EQ(events.installs.size(), 1u);
    EXPECT_TRUE(events.installs[0].success);
    // After the job the scanner's rule is read again and finds 2.0. This equals the latest
    // version, so the product is up to date and the install counts as a success.
    EXPECT_EQ(record.description.localVersion, "2.0");
    EXPECT_EQ(record.installer.status, ProductStatus::UpToDate);
    EXPECT_TRUE(log.Contains("Install of product 'soft/ABC' succeeded"));
}

TEST_F(OfflineProducts, UninstallSucceedsWhenTheProductIsNoLongerUpToDate)
{
    const std::string versionFile = Named("version.json");
    const std::string uninstaller = Named("uninstall" + ScriptExtension());
    WriteFile(versionFile, "{\"version\": \"1.0\"}");
    // The uninstaller deletes the file the version is read from, so the next refresh finds no
    // installed version.
    WriteSystemScript(uninstaller, "rm -f \"" + versionFile + "\"\n",
                      "@echo off\ndel \"" + SystemPathText(versionFile) + "\"");
    WriteFile(home / "scanner.json", ScannerFile("ABC", versionFile, uninstaller));
    UpdateManager manager(home / "scanner.json", NoServer);
    events.Listen(manager);
    ASSERT_TRUE(manager.RefreshProduct(Abc));
    ProductRecord& record = manager.products.at(Abc);
    // Equal to the local version, so the product starts as up to date. An uninstall succeeds by
    // leaving that status, the opposite of an install.
    record.description.latestVersion = "1.0";
    record.description.url = SetupUrl;
    manager.RefreshProduct(Abc);
    ASSERT_EQ(record.installer.status, ProductStatus::UpToDate);
    ASSERT_EQ(record.installer.uninstallerPath, fs::path(uninstaller));
    // Sets the starting point of an uninstall directly, and the next UpdateStates queues the job
    // from it.
    record.installer.status = ProductStatus::UninstallerStart;

    LogCapture log;
    StepUntil(manager, [&] { return !events.installs.empty(); });
    ASSERT_EQ(events.installs.size(), 1u);
    EXPECT_TRUE(events.installs[0].uninstall);
    EXPECT_TRUE(events.installs[0].success);
    EXPECT_TRUE(log.Contains("switch from uninstaller start to uninstall in progress"));
    EXPECT_TRUE(log.Contains("Uninstallation of Product ABC" + uninstaller +
                             " complete with status uninstall complete"));
    EXPECT_EQ(record.installer.status, ProductStatus::UpdateNeeded);
}

TEST_F(OfflineProducts, FinishedJobForAnUnknownProductIsDroppedAndTheNextWaits)
{
    // Jobs owned by the test outlive the manager, which joins the thread.
    Installer ghost;
    ghost.sku = "GHOST";
    ghost.type = SoftType;
    ghost.status = ProductStatus::Unknown; // runs nothing, still comes back
    // Carries the key of a known product but is not that record's own installer. A finished job is
    // matched to its product by sku and type, not by its address.
    Installer standIn;
    standIn.sku = Abc.sku;
    standIn.type = Abc.type;
    standIn.installerPath = abcFolder / "stand-in.sh";
    standIn.status = ProductStatus::UpToDate;
    Installer marker;
    marker.sku = "MARKER";
    marker.type = SoftType;
    // The file does not exist, but the worker logs the path before it tries to run it. That line
    // is the signal the test waits for.
    marker.installerPath = home.Path() / "marker-missing";
    marker.status = ProductStatus::InstallInProgress;

    auto manager = MakeManager(NoServer);
    AddProduct(*manager, "1.0", SetupUrl);
    events.Clear();
    LogCapture log;
    InstallThread* thread = InstallThread::Instance();
    ASSERT_TRUE(thread->Enqueue(&ghost));
    ASSERT_TRUE(thread->Enqueue(&standIn));
    ASSERT_TRUE(thread->Enqueue(&marker));
    // The marker runs only after the two jobs before it were handed back.
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("Run " + marker.installerPath.string()); }));

    // Both jobs are already finished, but this call takes the unknown one, logs it and returns.
    // The job for ABC stays queued for the next call.
    manager->ProcessFinishedInstalls();
    EXPECT_EQ(log.Count(" Could not find product information for GHOST to process completed installer"), 1u);
    EXPECT_TRUE(events.changes.empty()) << "the call stops at the unknown job";
    EXPECT_TRUE(events.installs.empty());

    manager->ProcessFinishedInstalls();
    ASSERT_EQ(events.installs.size(), 1u);
    EXPECT_EQ(events.installs[0].sku, "ABC");
    ASSERT_FALSE(events.changes.empty());
    EXPECT_EQ(events.changes[0].sku, "ABC");
    EXPECT_TRUE(log.Contains("Installation of ABC" + standIn.installerPath.string() +
                             " complete with status up-to-date"));

    // When the marker's failed run is handed back is not known, so the call is repeated until its
    // line appears.
    ASSERT_TRUE(WaitUntil([&] {
        manager->ProcessFinishedInstalls();
        return log.Contains(" Could not find product information for MARKER");
    }));
}

TEST_F(OfflineProducts, ProductGoneAfterTheRefreshIsReportedAsAFailedInstall)
{
    Installer job;
    job.sku = Abc.sku;
    job.type = Abc.type;
    // A status that is already final gives the worker nothing to run. It also marks the job as an
    // uninstall, which the event at the end must repeat.
    job.status = ProductStatus::UninstallComplete;
    auto manager = MakeManager(NoServer);
    AddProduct(*manager, "1.0", SetupUrl);

    // A listener that drops the record before the refresh looks for it.
    struct Eraser : Quorvel::IEventListener<ProductChangedEvent>
    {
        UpdateManager* manager = nullptr;
        void OnEvent(const ProductChangedEvent& event) override
        {
            // The change event is raised before the refresh. No scanner file is loaded, so once
            // the record is erased the refresh cannot enter the product again.
            manager->products.erase(ProductKey{event.sku, event.type});
        }
    } eraser;
    eraser.manager = manager.get();
    LogCapture log;
    ASSERT_TRUE(InstallThread::Instance()->Enqueue(&job));
    // Added only after AddProduct, whose own events would otherwise erase the record too early,
    // and before the first call that collects the job.
    manager->AddListener(&eraser);
    ASSERT_TRUE(WaitUntil([&] {
        manager->ProcessFinishedInstalls();
        return !events.installs.empty();
    }));
    // The eraser is declared after the manager and so is destroyed first. Without this call the
    // manager would be left with a pointer to a dead listener.
    manager->RemoveListener(&eraser);
    EXPECT_TRUE(log.Contains("Product 'ABC' disapeared after install."));
    EXPECT_FALSE(events.installs[0].success);
    EXPECT_TRUE(events.installs[0].uninstall);
}

TEST_F(OfflineProducts, InstallerKeepsItsUrlAndFileWhileItWorksOnThem)
{
    UpdateManager manager("", NoServer);
    ProductRecord& record = AddProduct(manager, "1.0", "http://host/files/old.sh");
    const std::vector<std::pair<ProductStatus, bool>> cases = {
        {ProductStatus::DownloadInProgress, true}, {ProductStatus::DownloadPaused, true},
        {ProductStatus::DownloadInterrupted, true}, {ProductStatus::InstallerStart, true},
        {ProductStatus::InstallInProgress, true},  {ProductStatus::UpdateNeeded, false},
        {ProductStatus::InstallerAvailable, false}, {ProductStatus::DownloadError, false},
        {ProductStatus::InstallComplete, false},   {ProductStatus::Error, false},
    };
    for (const auto& [status, keeps] : cases)
    {
        record.installer.url = "http://host/files/old.sh";
        record.installer.installerPath = abcFolder / "old.sh";
        record.installer.status = status;
        record.description.url = "http://host/files/new.sh";
        manager.RefreshProduct(Abc);
        const std::string expected = keeps ? "old.sh" : "new.sh";
        EXPECT_EQ(record.installer.url, "http://host/files/" + expected) << ProductStatusName(status);
        EXPECT_EQ(record.installer.installerPath, abcFolder / expected) << ProductStatusName(status);
    }
}
} // namespace
} // namespace Quorvel::Testing
